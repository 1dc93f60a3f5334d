#pragma once
// Typed values of the remote protocol: parameters going out, fields coming back.

#include "platform/core/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <optional>

enum class RemoteType { Null, Int, Int64, Float, Text, DateTime, Bool, Guid, Blob };

namespace RemoteTypes {
const char* name(RemoteType t);
// Unknown names read as Text, so a server that adds a type stays readable.
RemoteType fromName(const QString& name);
}

// A field of the current row. NULL reads as the type's default (0, empty, false, 0.0).
class RemoteField {
public:
    RemoteField(RemoteType declared, const QVariant* value) : m_type(declared), m_value(value) {}

    bool isNull() const;
    int asInteger() const;
    std::int64_t asInt64() const;
    // The value when it is a whole number that fits (NULL: 0); nothing for a text that is no
    // number, a fraction, or a number beyond the type, which the unchecked reads above wrap.
    std::optional<int> asCheckedInteger() const;
    std::optional<std::int64_t> asCheckedInt64() const;
    // The number, or nothing for a value that is no finite number (infinity, NaN, a text that
    // is no number); NULL is 0 as in asFloat().
    std::optional<double> asCheckedFloat() const;
    double asFloat() const;
    QString asString() const;
    TDateTime asDateTime() const;
    bool asBoolean() const;
    QByteArray asBytes() const;
    RemoteType type() const { return m_type; }

private:
    RemoteType m_type;
    const QVariant* m_value;
};

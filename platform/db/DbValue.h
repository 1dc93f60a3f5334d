#pragma once
// One value of a parameter or a result column, with the typed readers the business code uses.
// NULL reads as the type's default; a text that is not a number reads as 0.

#include "DateTime.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class DbValue {
public:
    enum class Type { Null, Integer, Float, Text, Blob };

    DbValue() = default;
    static DbValue fromInteger(std::int64_t v);
    static DbValue fromFloat(double v);
    static DbValue fromText(const QString& v);
    static DbValue fromBlob(const QByteArray& v);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }

    std::int32_t asInteger() const;   // wraps like the 32-bit field it stands for
    std::int64_t asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;           // not 0
    QString asString() const;
    QByteArray asBytes() const;
    // A stored date-time text (or a day number); 0 (1899-12-30) when it is neither.
    TDateTime asDateTime() const;

    // The integer value only when the value really is one (an integer, a whole float, or a
    // text holding a whole number); for readers that must tell a wrong kind from a value.
    std::optional<std::int64_t> toExactInteger() const;

private:
    friend class DbQuery;
    // In place, for a query reading row after row into the same fields: a text or blob keeps
    // its buffer when nothing else shares it and it is large enough, so a row costs no allocation
    // for values of the size the previous row had. Copies taken earlier keep their own values.
    void assignNull();
    void assignInteger(std::int64_t v);
    void assignFloat(double v);
    void assignText(const char16_t* p, qsizetype n);
    void assignBlob(const char* p, qsizetype n);
    void becomeType(Type t);

    Type m_type = Type::Null;
    std::int64_t m_int = 0;
    double m_float = 0.0;
    QString m_text;
    QByteArray m_blob;
};

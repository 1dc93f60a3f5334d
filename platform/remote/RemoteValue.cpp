/*
 * Converts between RemoteType and its lowercase names, and reads a field's QVariant as whatever
 * type the caller asks for. Each as* read first turns NULL (no variant, or a null one) into the
 * type's default. It then picks a conversion by the variant's stored Qt type and falls back to
 * parsing the value's trimmed text. Unchecked reads clamp, wrap or give a default; checked reads
 * give nothing when the value is no exact fit. RemoteField only keeps a pointer to the variant and
 * dereferences it on every read, so the variant must outlive the field.
 */
#include "RemoteValue.h"

#include <cmath>
#include <limits>

namespace RemoteTypes {

// Any value outside the listed enumerators, such as an integer cast to RemoteType, falls through
// to "text".
const char* name(RemoteType t)
{
    switch (t) {
    case RemoteType::Null: return "null";
    case RemoteType::Int: return "int";
    case RemoteType::Int64: return "int64";
    case RemoteType::Float: return "float";
    case RemoteType::Text: return "text";
    case RemoteType::DateTime: return "datetime";
    case RemoteType::Bool: return "bool";
    case RemoteType::Guid: return "guid";
    case RemoteType::Blob: return "blob";
    }
    return "text";
}

// The match ignores case, so "INT64" and "Int64" both give Int64; an empty or unknown name gives
// Text.
RemoteType fromName(const QString& n)
{
    static const struct { const char* name; RemoteType type; } table[] = {
        {"null", RemoteType::Null}, {"int", RemoteType::Int}, {"int64", RemoteType::Int64},
        {"float", RemoteType::Float}, {"text", RemoteType::Text}, {"datetime", RemoteType::DateTime},
        {"bool", RemoteType::Bool}, {"guid", RemoteType::Guid}, {"blob", RemoteType::Blob},
    };
    for (const auto& e : table) {
        if (n.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0)
            return e.type;
    }
    return RemoteType::Text;
}

}

namespace {

// NaN and infinities read as 0. The ±9.2e18 bounds lie just inside the int64 range (about
// ±9.22e18), so larger magnitudes saturate and the cast only sees values that fit. Fractions
// truncate toward zero: 2.9 gives 2, -2.9 gives -2.
std::int64_t clampToInt64(double d)
{
    if (!std::isfinite(d))
        return 0;
    if (d >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

// A number sent as text: a whole number when it reads as one, else a decimal one, else none.
struct TextZahl {
    std::optional<std::int64_t> ganz;
    std::optional<double> dezimal;
};
// The integer parse runs first so "12" stays exact instead of passing through double. "1.5" and
// "1e3" fail it and land in dezimal as 1.5 and 1000. "abc" or an empty text leave both members
// empty, and at most one member is ever set.
TextZahl leseTextZahl(const QVariant& value)
{
    TextZahl z;
    bool ok = false;
    const QString s = value.toString().trimmed();
    const qlonglong v = s.toLongLong(&ok);
    if (ok) {
        z.ganz = v;
        return z;
    }
    const double d = s.toDouble(&ok);
    if (ok)
        z.dezimal = d;
    return z;
}

}

bool RemoteField::isNull() const
{
    return !m_value || m_value->isNull();
}

// Double values clamp. Every other stored type, Int included, goes through the text parse: "42"
// gives 42, "3.7" gives 3, "x" gives 0.
std::int64_t RemoteField::asInt64() const
{
    if (isNull())
        return 0;
    switch (m_value->typeId()) {
    case QMetaType::LongLong: return m_value->toLongLong();
    case QMetaType::Bool: return m_value->toBool() ? 1 : 0;
    case QMetaType::Double: return clampToInt64(m_value->toDouble());
    default: {
        const TextZahl z = leseTextZahl(*m_value);
        return z.ganz ? *z.ganz : z.dezimal ? clampToInt64(*z.dezimal) : 0;
    }
    }
}

std::optional<std::int64_t> RemoteField::asCheckedInt64() const
{
    // NULL counts as the valid value 0, not as nothing.
    if (isNull())
        return std::int64_t(0);
    // Only whole values convert: 3.0 gives 3, while 3.5, NaN and 2^63 give nothing.
    auto ausGleitkomma = [](double d) -> std::optional<std::int64_t> {
        // 2^63 is exactly representable; everything below it and at or above -2^63 fits.
        if (!std::isfinite(d) || d != std::trunc(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(d);
    };
    switch (m_value->typeId()) {
    case QMetaType::LongLong: return m_value->toLongLong();
    case QMetaType::Int: return m_value->toInt();
    case QMetaType::Bool: return std::int64_t(m_value->toBool() ? 1 : 0);
    case QMetaType::Double: return ausGleitkomma(m_value->toDouble());
    default: {
        const TextZahl z = leseTextZahl(*m_value);
        // Text "12" gives 12, "1e3" gives 1000, "3.5" or "x" give nothing.
        return z.ganz ? std::optional<std::int64_t>(*z.ganz) : z.dezimal ? ausGleitkomma(*z.dezimal) : std::nullopt;
    }
    }
}

// Narrows the checked 64-bit read: 3000000000 is above INT_MAX and gives nothing.
std::optional<int> RemoteField::asCheckedInteger() const
{
    const std::optional<std::int64_t> v = asCheckedInt64();
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*v);
}

// For example 3000000000 reads as -1294967296, and 2^32 + 5 reads as 5.
int RemoteField::asInteger() const
{
    // Wraps like a 32-bit read of a wider server value.
    return static_cast<int>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(asInt64())));
}

// Numeric stored types reuse asFloat. A declared DateTime does too, so its database text becomes
// the TDateTime number. Other text parses directly, so unreadable text gives nothing here where
// asFloat would give 0.0. The finite check also rejects text such as "inf".
std::optional<double> RemoteField::asCheckedFloat() const
{
    if (isNull())
        return 0.0;
    std::optional<double> v;
    switch (m_value->typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Bool:
        v = asFloat();
        break;
    default: {
        if (m_type == RemoteType::DateTime) {
            v = asFloat();
            break;
        }
        bool ok = false;
        const double d = m_value->toString().trimmed().toDouble(&ok);
        if (ok)
            v = d;
    }
    }
    if (v && !std::isfinite(*v))
        v.reset();
    return v;
}

// For a declared DateTime, text that TDateTime::fromDbText accepts gives its value(). Otherwise
// the text parses as a double, and unreadable text reads as 0.0.
double RemoteField::asFloat() const
{
    if (isNull())
        return 0.0;
    switch (m_value->typeId()) {
    case QMetaType::Double: return m_value->toDouble();
    case QMetaType::LongLong: return static_cast<double>(m_value->toLongLong());
    case QMetaType::Bool: return m_value->toBool() ? 1.0 : 0.0;
    default: break;
    }
    const QString s = m_value->toString().trimmed();
    if (m_type == RemoteType::DateTime) {
        if (auto dt = TDateTime::fromDbText(s))
            return dt->value();
    }
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok ? d : 0.0;
}

QString RemoteField::asString() const
{
    if (isNull())
        return QString();
    switch (m_value->typeId()) {
    // Booleans print capitalised, "True" or "False", not in QVariant's lowercase form.
    case QMetaType::Bool: return m_value->toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray: return QString::fromUtf8(m_value->toByteArray());
    default: return m_value->toString();
    }
}

// Numeric stored values are taken as TDateTime's own double value; text goes through fromDbText.
// Unreadable text gives the default TDateTime, the same as NULL.
TDateTime RemoteField::asDateTime() const
{
    if (isNull())
        return TDateTime();
    switch (m_value->typeId()) {
    case QMetaType::Double:
    case QMetaType::LongLong: return TDateTime(m_value->toDouble());
    default: break;
    }
    if (auto dt = TDateTime::fromDbText(m_value->toString().trimmed()))
        return *dt;
    return TDateTime();
}

// Text "true" in any case is true, and so is numeric text that is not zero ("2", "0.5"). "false",
// "yes", "0" and an empty text are false.
bool RemoteField::asBoolean() const
{
    if (isNull())
        return false;
    switch (m_value->typeId()) {
    case QMetaType::Bool: return m_value->toBool();
    case QMetaType::LongLong: return m_value->toLongLong() != 0;
    case QMetaType::Double: return m_value->toDouble() != 0.0;
    default: break;
    }
    const QString s = m_value->toString().trimmed();
    if (s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = s.toDouble(&ok);
    return ok && d != 0.0;
}

// A stored QByteArray comes back unchanged; any other value is its string form encoded as UTF-8.
QByteArray RemoteField::asBytes() const
{
    if (isNull())
        return QByteArray();
    if (m_value->typeId() == QMetaType::QByteArray)
        return m_value->toByteArray();
    return m_value->toString().toUtf8();
}

/*
 * Holds one SQLite value tagged with its type and converts it to any type asked for without
 * failing: null, and text that does not parse, read as zero or empty. The from* factories build
 * values for binding. The assign* methods overwrite a value in place, row after row. Integer reads
 * go through asLargeInt, which clamps a float instead of overflowing. toExactInteger answers only
 * when no precision would be lost.
 */
#include "DbValue.h"

#include <cmath>
#include <cstring>
#include <limits>

DbValue DbValue::fromInteger(std::int64_t v)
{
    DbValue r;
    r.m_type = Type::Integer;
    r.m_int = v;
    return r;
}

DbValue DbValue::fromFloat(double v)
{
    DbValue r;
    r.m_type = Type::Float;
    r.m_float = v;
    return r;
}

DbValue DbValue::fromText(const QString& v)
{
    DbValue r;
    r.m_type = Type::Text;
    r.m_text = v;
    return r;
}

DbValue DbValue::fromBlob(const QByteArray& v)
{
    DbValue r;
    r.m_type = Type::Blob;
    r.m_blob = v;
    return r;
}

void DbValue::becomeType(Type t)
{
    // While the type stays the same, the old text or blob buffer is kept for the next assign to
    // reuse; on a change the numbers are zeroed and the other buffers dropped.
    if (m_type == t)
        return;
    m_type = t;
    m_int = 0;
    m_float = 0.0;
    if (t != Type::Text)
        m_text = QString();
    if (t != Type::Blob)
        m_blob = QByteArray();
}

void DbValue::assignNull()
{
    becomeType(Type::Null);
}

void DbValue::assignInteger(std::int64_t v)
{
    becomeType(Type::Integer);
    m_int = v;
}

void DbValue::assignFloat(double v)
{
    becomeType(Type::Float);
    m_float = v;
}

void DbValue::assignText(const char16_t* p, qsizetype n)
{
    becomeType(Type::Text);
    // A plain copy is what QString::fromUtf16 makes of a text without byte-order marks and
    // surrogates; anything else (and the empty text) is left to it, so the value is the same.
    bool plain = n > 0;
    for (qsizetype i = 0; plain && i < n; ++i) {
        const char16_t c = p[i];
        plain = !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFEFF && c != 0xFFFE;
    }
    if (!plain) {
        m_text = QString::fromUtf16(p, n);
        return;
    }
    m_text.resize(n); // detaches from a copy a caller keeps
    std::memcpy(static_cast<void*>(m_text.data()), p, static_cast<size_t>(n) * sizeof(char16_t));
}

void DbValue::assignBlob(const char* p, qsizetype n)
{
    becomeType(Type::Blob);
    if (n <= 0) {
        m_blob = QByteArray(p, n);
        return;
    }
    m_blob.resize(n);
    std::memcpy(m_blob.data(), p, static_cast<size_t>(n));
}

namespace {
// Float to integer without undefined behaviour for values out of range or NaN.
std::int64_t clampToInt64(double v)
{
    if (std::isnan(v))
        return 0;
    // Rounds in the current rounding mode, normally to nearest with ties to even, so 2.5 becomes 2
    // and 3.5 becomes 4.
    const double r = std::nearbyint(v);
    // The bound is 2^63; int64's maximum has no exact double, so a cast from here on would be
    // undefined and the value is clamped instead.
    if (r >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::optional<double> textToFloat(const QString& text)
{
    bool ok = false;
    const double d = text.trimmed().toDouble(&ok);
    if (!ok)
        return std::nullopt;
    return d;
}
}

std::int64_t DbValue::asLargeInt() const
{
    switch (m_type) {
    case Type::Integer:
        return m_int;
    case Type::Float:
        return clampToInt64(m_float);
    case Type::Text: {
        bool ok = false;
        // "12" converts directly; "12.7" fails as an integer and becomes 13 through the float
        // path; "abc" gives 0.
        const qlonglong v = m_text.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        if (auto d = textToFloat(m_text))
            return clampToInt64(*d);
        return 0;
    }
    default:
        return 0;
    }
}

std::int32_t DbValue::asInteger() const
{
    // Keeps the low 32 bits, wrapping rather than clamping: 4294967297 (2^32 + 1) reads as 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(asLargeInt())));
}

double DbValue::asFloat() const
{
    switch (m_type) {
    case Type::Integer:
        return static_cast<double>(m_int);
    case Type::Float:
        return m_float;
    case Type::Text:
        return textToFloat(m_text).value_or(0.0);
    default:
        return 0.0;
    }
}

bool DbValue::asBoolean() const
{
    // Only the text "true", in any case and with surrounding blanks, counts as true here; "yes"
    // parses as neither integer nor float and gives false.
    if (m_type == Type::Text) {
        const QString t = m_text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
    }
    // A float is tested directly, so 0.3 is true, where rounding through asLargeInt would give 0.
    if (m_type == Type::Float)
        return m_float != 0.0;
    return asLargeInt() != 0;
}

QString DbValue::asString() const
{
    switch (m_type) {
    case Type::Integer:
        return QString::number(m_int);
    case Type::Float:
        // Fifteen significant digits, so 0.1 prints as "0.1" rather than its longer binary
        // expansion.
        return QString::number(m_float, 'g', 15);
    case Type::Text:
        return m_text;
    case Type::Blob:
        return QString::fromUtf8(m_blob);
    default:
        return QString();
    }
}

QByteArray DbValue::asBytes() const
{
    switch (m_type) {
    case Type::Blob:
        return m_blob;
    case Type::Null:
        return QByteArray();
    default:
        return asString().toUtf8();
    }
}

TDateTime DbValue::asDateTime() const
{
    switch (m_type) {
    case Type::Integer:
        return TDateTime(static_cast<double>(m_int));
    case Type::Float:
        return TDateTime(m_float);
    case Type::Text:
        return TDateTime::fromDbText(m_text).value_or(TDateTime());
    default:
        return TDateTime();
    }
}

std::optional<std::int64_t> DbValue::toExactInteger() const
{
    switch (m_type) {
    case Type::Integer:
        return m_int;
    case Type::Float:
        // The 9.2e18 bound stays below 2^63, so the cast cannot overflow; 3.0 gives 3, while 3.5,
        // infinity and NaN give nothing.
        if (std::isfinite(m_float) && std::trunc(m_float) == m_float && std::fabs(m_float) < 9.2e18)
            return static_cast<std::int64_t>(m_float);
        return std::nullopt;
    case Type::Text: {
        bool ok = false;
        // Unlike asLargeInt there is no float fallback: the text "12.0" gives nothing.
        const qlonglong v = m_text.trimmed().toLongLong(&ok);
        if (ok)
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

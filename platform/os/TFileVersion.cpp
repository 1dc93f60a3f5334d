#include "platform/os/TFileVersion.h"

#include <QStringList>
#include <algorithm>

namespace {
bool part(const QString& text, std::uint32_t* out)
{
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    if (!ok)
        return false;
    *out = std::uint32_t(quint64(n)); // wraps like the 32-bit arithmetic of the original
    return true;
}
}

TFileVersion ParseVersionText(const QString& text)
{
    const TFileVersion invalid;
    QChar sep;
    if (text.contains(','))
        sep = ',';
    else if (text.contains('.'))
        sep = '.';
    if (sep.isNull()) {
        std::uint32_t major = 0;
        if (!part(text, &major))
            return invalid;
        return {std::int32_t(major << 16), 0};
    }
    const QStringList parts = text.split(sep);
    std::uint32_t v[4] = {0, 0, 0, 0};
    // A fourth part that is no number, or a fifth part, spoils only the low half: the major and
    // minor parts before it still count.
    bool lowValid = parts.size() <= 4;
    for (qsizetype i = 0; i < std::min<qsizetype>(parts.size(), 4); ++i) {
        if (part(parts[i], &v[i]))
            continue;
        if (i < 3)
            return invalid;
        lowValid = false;
    }
    const std::int32_t high = std::int32_t((v[0] << 16) | (v[1] & 0xFFFF));
    if (!lowValid)
        return {high, -1};
    return {high, std::int32_t((v[2] << 16) | (v[3] & 0xFFFF))};
}

QString VersionToText(const TFileVersion& v)
{
    const std::uint32_t h = std::uint32_t(v.high);
    const std::uint32_t l = std::uint32_t(v.low);
    return QStringLiteral("%1.%2.%3.%4").arg(h >> 16).arg(h & 0xFFFF).arg(l >> 16).arg(l & 0xFFFF);
}

bool VersionIsNewer(const TFileVersion& newer, const TFileVersion& installed)
{
    return newer.high > installed.high || (newer.high == installed.high && newer.low > installed.low);
}

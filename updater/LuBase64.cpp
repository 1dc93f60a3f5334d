/*
 * Encodes text as standard padded Base64, taking each character's low 8 bits as one byte. Each
 * group of three bytes becomes four alphabet characters, and a short last group is padded with
 * '='.
 */
#include "LuBase64.h"

QString Base64Encode(const QString& text)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    QString out;
    out.reserve((text.size() + 2) / 3 * 4);
    const qsizetype n = text.size();
    auto byteAt = [&](qsizetype i) { return std::uint32_t(text.at(i).unicode() & 0xFF); };
    for (qsizetype i = 0; i < n; i += 3) {
        const qsizetype left = n - i;
        std::uint32_t v = byteAt(i) << 16;
        if (left > 1)
            v |= byteAt(i + 1) << 8;
        if (left > 2)
            v |= byteAt(i + 2);
        out += QLatin1Char(alphabet[(v >> 18) & 63]);
        out += QLatin1Char(alphabet[(v >> 12) & 63]);
        // With one byte left, only two characters carry data: "M" (0x4D) gives v = 0x4D0000, which
        // encodes to "TQ==".
        out += left > 1 ? QLatin1Char(alphabet[(v >> 6) & 63]) : QLatin1Char('=');
        out += left > 2 ? QLatin1Char(alphabet[v & 63]) : QLatin1Char('=');
    }
    return out;
}

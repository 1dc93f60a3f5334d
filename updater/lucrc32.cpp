/*
 * Computes the server's CRC variant over a file from a table built at compile time, feeding it
 * block by block through the shared checksum reader.
 */
#include "lucrc32.h"

#include "FileHelpers.h"

#include <array>

namespace {
constexpr std::array<std::uint32_t, 256> makeTable()
{
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr auto CrcTable = makeTable();
}

std::int32_t FileCRC32(const QString& fileName)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    const bool read = forEachChecksumBlock(fileName, [&](const unsigned char* data, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i) {
            const std::uint32_t t = CrcTable[(data[i] ^ crc) & 0xFF] ^ (crc >> 8);
            crc = crc + t;
        }
    });
    if (!read)
        return 0;
    // The register starts at all ones and the result is inverted; an unreadable file gives 0, the
    // same as a file whose checksum is 0.
    return std::int32_t(~crc);
}

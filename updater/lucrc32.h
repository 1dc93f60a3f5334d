#pragma once
// The update server's CRC variant: the reflected CRC-32 table, but each step adds the table
// value instead of combining it by exclusive or. It is not the standard CRC-32; checksums in
// control files are computed this way, so it must stay bit for bit as it is.

#include <QString>
#include <cstdint>

// 0 when the file cannot be opened or read.
std::int32_t FileCRC32(const QString& fileName);

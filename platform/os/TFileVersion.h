#pragma once
// Version texts of the update control file ("1.52.0.80" or "1,52,0,80") held as two signed
// 32-bit halves, the way the update engine compares them. The client's own version helper is a
// different algorithm on purpose; do not merge the two.

#include <QString>
#include <cstdint>

struct TFileVersion {
    std::int32_t high = -1; // a << 16 | b
    std::int32_t low = -1;  // c << 16 | d
    bool isValid() const { return !(high == -1 && low == -1); }
    bool operator==(const TFileVersion&) const = default;
};

TFileVersion ParseVersionText(const QString& text);
QString VersionToText(const TFileVersion& v);
// True when `newer` is above `installed`: high halves first, then low halves, both signed.
bool VersionIsNewer(const TFileVersion& newer, const TFileVersion& installed);

#pragma once
// The version record of a program file. Linux executables carry no version resource, so ours is
// an ELF section ".moravel_version" that the build writes (cmake/ function moravel_version_record
// in this folder) and that is read back from the file itself, never from the running process:
// a file without that section has no version.
//
// Section contents: the marker "MORAVEL-VERSION-RECORD" and then "Name=Value" texts, each ended
// by a NUL byte. The names are those of the classic version record; "FixedVersion" holds the
// numeric a.b.c.d version that the fixed part of a version resource would carry.

#include <QString>
#include <cstdint>
#include <map>
#include <optional>

// The twelve texts of a program file's version record; an entry the file lacks stays empty.
struct TEXEVersionData {
    QString CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright, LegalTrademarks,
        OriginalFileName, ProductName, ProductVersion, Comments, PrivateBuild, SpecialBuild;
};

namespace ExeVersion {

inline constexpr const char* SectionName = ".moravel_version";

// Every entry of the record, by name (names match exactly as the build wrote them);
// nullopt when the file cannot be read, is not an ELF file or carries no record.
std::optional<std::map<QString, QString>> readRecord(const QString& fileName);

struct FixedVersion {
    std::int32_t high = -1; // a << 16 | b
    std::int32_t low = -1;  // c << 16 | d
};
// The numeric version of the record's "FixedVersion"; -1/-1 when the file has none.
FixedVersion readFixedVersion(const QString& fileName);

// The record's twelve texts; throws std::runtime_error when the file has no record.
TEXEVersionData readVersionData(const QString& fileName);

}

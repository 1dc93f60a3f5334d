/*
 * Reads a version record from a little-endian ELF file. readRecord checks the identification bytes
 * and picks the 32- or 64-bit layout. findSection walks the section headers to the first section
 * named SectionName and reads its bytes. parseRecord splits those bytes into NUL-separated
 * key=value entries after the Marker. readFixedVersion and readVersionData read fields from that
 * map: the first returns an empty value on any failure, the second throws.
 */
#include "ExeVersion.h"

#include <stdexcept>

#include <QFile>
#include <QStringList>
#include <cstring>
#include <elf.h>

namespace ExeVersion {
namespace {

constexpr char Marker[] = "MORAVEL-VERSION-RECORD";
// Caps both the section-name table and the record section, so neither read allocates more than 64
// KiB.
constexpr qint64 MaxSectionSize = 64 * 1024;

// Reads `size` bytes at `offset`; false on a short read (a truncated or hostile file).
bool readAt(QFile& f, qint64 offset, void* out, qint64 size)
{
    if (offset < 0 || size < 0 || !f.seek(offset))
        return false;
    return f.read(static_cast<char*>(out), size) == size;
}

template <typename Ehdr, typename Shdr>
std::optional<QByteArray> findSection(QFile& f)
{
    Ehdr eh;
    if (!readAt(f, 0, &eh, sizeof eh))
        return std::nullopt;
    // Header indexing steps by sizeof(Shdr), so a differing entry size is rejected. An e_shnum of
    // 0, which ELF also uses for extended section counts, is rejected too.
    if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum)
        return std::nullopt;
    const qint64 fileSize = f.size();
    auto header = [&](unsigned index) -> std::optional<Shdr> {
        Shdr sh;
        // The offset is computed in qint64, so a huge unsigned e_shoff becomes negative and is
        // rejected. Otherwise it is bounded by the file size.
        const qint64 at = qint64(eh.e_shoff) + qint64(index) * qint64(sizeof(Shdr));
        if (at < 0 || at + qint64(sizeof(Shdr)) > fileSize || !readAt(f, at, &sh, sizeof sh))
            return std::nullopt;
        return sh;
    };
    const auto strtab = header(eh.e_shstrndx);
    if (!strtab || strtab->sh_size > quint64(MaxSectionSize) || strtab->sh_offset > quint64(fileSize))
        return std::nullopt;
    QByteArray names(qsizetype(strtab->sh_size), '\0');
    if (!readAt(f, qint64(strtab->sh_offset), names.data(), names.size()))
        return std::nullopt;
    const QByteArray wanted(SectionName);
    for (unsigned i = 0; i < eh.e_shnum; ++i) {
        const auto sh = header(i);
        if (!sh)
            return std::nullopt;
        if (sh->sh_name >= quint64(names.size()))
            continue;
        const char* name = names.constData() + sh->sh_name;
        const qsizetype maxLen = names.size() - qsizetype(sh->sh_name);
        // qstrnlen stops at the end of the table, so a name without a terminating NUL cannot be
        // read past the buffer. A match needs the exact length and bytes.
        if (qstrnlen(name, uint(maxLen)) != uint(wanted.size()) || std::memcmp(name, wanted.constData(), size_t(wanted.size())) != 0)
            continue;
        // The first section with the wanted name decides. If it has no file bytes or is too large,
        // the result is nullopt rather than a search for a later section.
        if (sh->sh_type == SHT_NOBITS || sh->sh_size > quint64(MaxSectionSize) || sh->sh_offset > quint64(fileSize))
            return std::nullopt;
        QByteArray data(qsizetype(sh->sh_size), '\0');
        if (!readAt(f, qint64(sh->sh_offset), data.data(), data.size()))
            return std::nullopt;
        return data;
    }
    return std::nullopt;
}

std::optional<std::map<QString, QString>> parseRecord(const QByteArray& data)
{
    // The first part must equal Marker exactly. Entries without '=' or starting with '=' are
    // skipped, including the empty parts left by trailing NULs, and a repeated key keeps its last
    // value.
    const QList<QByteArray> parts = data.split('\0');
    if (parts.isEmpty() || parts.first() != Marker)
        return std::nullopt;
    std::map<QString, QString> record;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString entry = QString::fromUtf8(parts[i]);
        const qsizetype eq = entry.indexOf('=');
        if (eq > 0)
            record[entry.left(eq)] = entry.mid(eq + 1);
    }
    return record;
}

}

std::optional<std::map<QString, QString>> readRecord(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    unsigned char ident[EI_NIDENT];
    if (!readAt(f, 0, ident, sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (ident[EI_DATA] != ELFDATA2LSB) // we only build little-endian programs
        return std::nullopt;
    std::optional<QByteArray> section;
    if (ident[EI_CLASS] == ELFCLASS64)
        section = findSection<Elf64_Ehdr, Elf64_Shdr>(f);
    else if (ident[EI_CLASS] == ELFCLASS32)
        section = findSection<Elf32_Ehdr, Elf32_Shdr>(f);
    if (!section)
        return std::nullopt;
    return parseRecord(*section);
}

FixedVersion readFixedVersion(const QString& fileName)
{
    const auto record = readRecord(fileName);
    if (!record)
        return {};
    const auto it = record->find(QStringLiteral("FixedVersion"));
    if (it == record->end())
        return {};
    const QStringList parts = it->second.split('.');
    if (parts.size() != 4)
        return {};
    std::uint32_t v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const uint n = parts[i].toUInt(&ok);
        if (!ok || n > 0xFFFF)
            return {};
        v[i] = n;
    }
    return {std::int32_t((v[0] << 16) | v[1]), std::int32_t((v[2] << 16) | v[3])};
}

TEXEVersionData readVersionData(const QString& fileName)
{
    const auto record = readRecord(fileName);
    // Keys missing from a record that was found become empty strings, not errors.
    if (!record)
        throw std::runtime_error(("The file has no version information: " + fileName).toStdString());
    auto get = [&](const char* name) {
        const auto it = record->find(QString::fromLatin1(name));
        return it == record->end() ? QString() : it->second;
    };
    TEXEVersionData d;
    d.CompanyName = get("CompanyName");
    d.FileDescription = get("FileDescription");
    d.FileVersion = get("FileVersion");
    d.InternalName = get("InternalName");
    d.LegalCopyright = get("LegalCopyright");
    d.LegalTrademarks = get("LegalTrademarks");
    d.OriginalFileName = get("OriginalFileName");
    d.ProductName = get("ProductName");
    d.ProductVersion = get("ProductVersion");
    d.Comments = get("Comments");
    d.PrivateBuild = get("PrivateBuild");
    d.SpecialBuild = get("SpecialBuild");
    return d;
}

}

/*
 * Walks a SQLite database file by hand. open checks the 100-byte header and fixes the page size,
 * usable size, text encoding and page count. readTable then descends one table b-tree through
 * readTree, which recurses into interior pages in cell order and then into the right-most child.
 * For each leaf cell it gathers the payload, following overflow pages, through payload, splits it
 * into values with record, and hands them to the visitor. Every page passes through page(), which
 * marks it in m_seen. m_seen is filled by open and never reset, so open must succeed first, and a
 * page already read in an earlier readTable fails a later one.
 */
#include "SqliteFileReader.h"

#include <algorithm>
#include <cstring>

namespace {

// Reads `bytes` bytes at `at` as an unsigned big-endian number, most significant first: the bytes
// 0x01 0x02 give 0x0102 = 258.
quint32 be(const QByteArray& b, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<quint8>(b[at + i]);
    return v;
}

// A varint of the file format at `at`, at most nine bytes; false when it runs past `end`.
bool varint(const QByteArray& b, qsizetype& at, qsizetype end, qint64& out)
{
    quint64 v = 0;
    // Each of the first eight bytes gives seven bits and continues while its top bit is set; a
    // ninth byte gives all eight bits, so nine bytes carry 8*7+8 = 64 bits. For example, 0x81 0x00
    // gives (1 << 7) | 0 = 128.
    for (int i = 0; i < 9; ++i) {
        if (at >= end)
            return false;
        const quint8 c = static_cast<quint8>(b[at++]);
        if (i == 8) {
            v = (v << 8) | c;
            break;
        }
        v = (v << 7) | (c & 0x7f);
        if (!(c & 0x80))
            break;
    }
    // A value with the top bit set comes out negative, which readTree refuses for a payload size.
    out = static_cast<qint64>(v);
    return true;
}

}

SqliteFileReader::SqliteFileReader(const QString& path) : m_file(path) {}

bool SqliteFileReader::open()
{
    if (!m_file.open(QIODevice::ReadOnly))
        return false;
    // The magic text with its terminating zero fills the first 16 bytes of the header.
    m_header = m_file.read(100);
    if (m_header.size() != 100 || std::memcmp(m_header.constData(), "SQLite format 3", 16) != 0)
        return false;
    // The two-byte field cannot hold 65536, so the value 1 stands for it; the result must be a
    // power of two from 512 to 65536.
    const quint32 size = be(m_header, 16, 2);
    m_pageSize = size == 1 ? 65536 : size;
    if (m_pageSize < 512 || m_pageSize > 65536 || (m_pageSize & (m_pageSize - 1)) != 0)
        return false;
    // Byte 20 is the space reserved at the end of every page; cells and pointers must end before
    // m_usable, so 4096-byte pages with 0 reserved give 4096 usable bytes.
    m_usable = m_pageSize - static_cast<quint8>(m_header[20]);
    // The payload fractions are fixed by the format; another value is no file SQLite wrote.
    if (m_usable < 480 || static_cast<quint8>(m_header[21]) != 64 || static_cast<quint8>(m_header[22]) != 32
        || static_cast<quint8>(m_header[23]) != 32)
        return false;
    // 1 is UTF-8, 2 is UTF-16 little-endian and 3 is UTF-16 big-endian, as text() reads them.
    m_encoding = static_cast<int>(be(m_header, 56, 4));
    if (m_encoding < 1 || m_encoding > 3)
        return false;
    // Only whole pages count; a trailing partial page is ignored.
    const qint64 filePages = m_file.size() / m_pageSize;
    // The page count of the header holds only when the write that set it also set its version.
    const quint32 headerPages = be(m_header, 28, 4);
    const bool valid = headerPages != 0 && be(m_header, 24, 4) == be(m_header, 92, 4);
    if (valid && headerPages > filePages)
        return false;
    // Without a valid header count, the count comes from the file size, capped so that it stays a
    // positive 32-bit number.
    m_pageCount = valid ? headerPages : static_cast<quint32>(std::min<qint64>(filePages, 0x7fffffff));
    // One flag per page number, with index 0 unused, so page 1 is m_seen[1].
    m_seen.assign(m_pageCount + 1, false);
    return m_pageCount > 0;
}

quint32 SqliteFileReader::headerValue(int offset) const
{
    // An offset whose four bytes lie outside the header that was read gives 0, as does any offset
    // before open has read it.
    return offset >= 0 && offset + 4 <= m_header.size() ? be(m_header, offset, 4) : 0;
}

std::optional<QByteArray> SqliteFileReader::page(quint32 number)
{
    // Each page is read once: a page reached twice is a loop in a damaged file.
    if (number == 0 || number > m_pageCount || m_seen[number])
        return std::nullopt;
    // The page is marked before the read, so a page whose seek or read fails also counts as seen.
    m_seen[number] = true;
    // Pages are numbered from 1: with 4096-byte pages, page 3 starts at byte 8192.
    if (!m_file.seek(static_cast<qint64>(number - 1) * m_pageSize))
        return std::nullopt;
    QByteArray p = m_file.read(m_pageSize);
    if (p.size() != static_cast<qsizetype>(m_pageSize))
        return std::nullopt;
    return p;
}

bool SqliteFileReader::readTable(quint32 rootPage, const RowVisitor& visit)
{
    // stopped is shared by the whole recursion, so a stop in one leaf skips every later cell and
    // every right-most child above it.
    bool stopped = false;
    return readTree(rootPage, 0, visit, stopped);
}

bool SqliteFileReader::readTree(quint32 number, int depth, const RowVisitor& visit, bool& stopped)
{
    // At depth 21 the read fails, so a damaged tree cannot recurse without end.
    if (depth > 20)
        return false;
    const auto p = page(number);
    if (!p)
        return false;
    // Page 1 carries the 100-byte file header before its b-tree header.
    const qsizetype head = number == 1 ? 100 : 0;
    const quint8 type = static_cast<quint8>((*p)[head]);
    // 0x0d is a table leaf and 0x05 a table interior page; index pages and anything else fail the
    // read.
    const bool leaf = type == 0x0d;
    if (!leaf && type != 0x05)
        return false;
    const qsizetype cells = be(*p, head + 3, 2);
    // The cell pointer array follows the 8-byte leaf header or the 12-byte interior header, which
    // adds the right-most child at offset 8.
    const qsizetype pointers = head + (leaf ? 8 : 12);
    if (pointers + 2 * cells > static_cast<qsizetype>(m_usable))
        return false;
    for (qsizetype i = 0; i < cells && !stopped; ++i) {
        qsizetype at = be(*p, pointers + 2 * i, 2);
        // A cell must start after the pointer array and leave four bytes before the reserved area,
        // which covers an interior cell's child page number.
        if (at < pointers + 2 * cells || at + 4 > static_cast<qsizetype>(m_usable))
            return false;
        if (!leaf) {
            // An interior cell starts with its left child's page number; its key after that is not
            // needed, since the children come in rowid order anyway.
            if (!readTree(be(*p, at, 4), depth + 1, visit, stopped))
                return false;
            continue;
        }
        qint64 size = 0, rowid = 0;
        // A leaf cell is the payload size, then the rowid, then the payload; sizes above 1 << 30
        // bytes are refused.
        if (!varint(*p, at, m_usable, size) || !varint(*p, at, m_usable, rowid) || size < 0 || size > (1 << 30))
            return false;
        const auto bytes = payload(*p, at, size);
        if (!bytes)
            return false;
        const auto row = record(*bytes);
        if (!row)
            return false;
        if (!visit(rowid, *row))
            stopped = true;
    }
    if (!leaf && !stopped)
        return readTree(be(*p, head + 8, 4), depth + 1, visit, stopped);
    return true;
}

std::optional<QByteArray> SqliteFileReader::payload(const QByteArray& p, qsizetype at, qint64 size)
{
    // How much of a table leaf's payload stays on its page, as the format fixes it.
    const qint64 u = m_usable;
    // For example, with 4096 usable bytes x = 4061 and m = 130688/255 - 23 = 489. A 5000-byte
    // payload gives k = 489 + 4511 % 4092 = 908 ≤ x, so 908 bytes stay on the page and 4092 go to
    // one overflow page.
    const qint64 x = u - 35;
    qint64 local = size;
    if (size > x) {
        const qint64 m = ((u - 12) * 32 / 255) - 23;
        const qint64 k = m + ((size - m) % (u - 4));
        local = k <= x ? k : m;
    }
    const bool overflow = local < size;
    // The local part must fit before the usable end, together with the four-byte first overflow
    // page number when there is overflow.
    if (at + local + (overflow ? 4 : 0) > u)
        return std::nullopt;
    QByteArray bytes = p.mid(at, local);
    quint32 next = overflow ? be(p, at + local, 4) : 0;
    // Each overflow page begins with the next page's number and holds up to u-4 payload bytes;
    // page() refuses page 0 and any page already read, so a chain that ends early or loops fails.
    while (bytes.size() < size) {
        const auto o = page(next);
        if (!o)
            return std::nullopt;
        next = be(*o, 0, 4);
        bytes += o->mid(4, std::min<qint64>(u - 4, size - bytes.size()));
    }
    return bytes;
}

std::optional<SqliteFileReader::Row> SqliteFileReader::record(const QByteArray& b) const
{
    qsizetype at = 0;
    qint64 headerSize = 0;
    // The header size counts its own varint, so it can be neither shorter than that varint nor
    // longer than the record.
    if (!varint(b, at, b.size(), headerSize) || headerSize < at || headerSize > b.size())
        return std::nullopt;
    std::vector<qint64> types;
    // Each further varint is the serial type of one column, and the values follow the header in
    // the same order.
    while (at < headerSize) {
        qint64 t = 0;
        if (!varint(b, at, headerSize, t))
            return std::nullopt;
        types.push_back(t);
    }
    Row row;
    qsizetype data = headerSize;
    for (const qint64 t : types) {
        Value v;
        qint64 length = 0;
        // Types 1 to 6 are integers of 1, 2, 3, 4, 6 and 8 bytes.
        if (t >= 1 && t <= 6) {
            static constexpr int widths[] = {0, 1, 2, 3, 4, 6, 8};
            length = widths[t];
            if (data + length > b.size())
                return std::nullopt;
            // Big-endian two's complement, sign taken from the first byte.
            qint64 n = static_cast<qint8>(b[data]);
            for (qint64 i = 1; i < length; ++i)
                n = static_cast<qint64>(static_cast<quint64>(n) << 8) | static_cast<quint8>(b[data + i]);
            v.type = Value::Type::Integer;
            v.integer = n;
        } else if (t == 7) {
            length = 8;
            v.type = Value::Type::Real;
        } else if (t == 8 || t == 9) {
            v.type = Value::Type::Integer;
            v.integer = t - 8;
        } else if (t >= 12) {
            // From 12 up, odd types are text and even ones blobs, of (t-12)/2 bytes: type 25 is a
            // 6-byte text and type 18 a 3-byte blob.
            length = (t - 12) / 2;
            if (data + length > b.size())
                return std::nullopt;
            if (t % 2) {
                v.type = Value::Type::Text;
                v.text = text(b.constData() + data, length);
            } else {
                v.type = Value::Type::Blob;
            }
        } else if (t != 0) {
            return std::nullopt; // 10 and 11 are reserved
        }
        data += length;
        if (data > b.size())
            return std::nullopt;
        row.push_back(std::move(v));
    }
    return row;
}

QString SqliteFileReader::text(const char* data, qint64 size) const
{
    // UTF-16 is assembled unit by unit from byte pairs, low byte first for encoding 2 and high
    // byte first for 3.
    if (m_encoding == 1)
        return QString::fromUtf8(data, size);
    QString out;
    out.reserve(size / 2);
    for (qint64 i = 0; i + 1 < size; i += 2) {
        const auto lo = static_cast<quint8>(data[m_encoding == 2 ? i : i + 1]);
        const auto hi = static_cast<quint8>(data[m_encoding == 2 ? i + 1 : i]);
        out.append(QChar(static_cast<char16_t>(hi << 8 | lo)));
    }
    return out;
}

/*
 * Parses INI text into an ordered list of sections, each holding an ordered list of key and value
 * entries, and writes that list back out as text. Every lookup goes through findSection and then a
 * linear scan of the entries, comparing names without regard to case. fromText and setValue both
 * merge a repeated name into the first matching section or entry, so each name appears once and
 * keeps the position where it first appeared. load and save wrap fromText and toText with UTF-8
 * file input and output; comments and blank lines are dropped when parsing and are not written
 * back.
 */
#include "IniFile.h"

#include <QFile>
#include <QSaveFile>

IniFile IniFile::fromText(const QString& textIn)
{
    IniFile ini;
    QString text = textIn;
    // A leading byte order mark would otherwise end up in the first header or key.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Section* current = nullptr;
    const QStringList lines = text.split('\n');
    // The split is on '\n' and one trailing '\r' is chopped, so both LF and CRLF files parse
    // alike; `line` is a copy so it can be chopped.
    for (QString line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
            continue;
        if (t.startsWith('[')) {
            const int end = t.indexOf(']');
            // Without a closing bracket the rest of the line is the name, so "[Remote" gives
            // "Remote". Text after ']' is ignored, and "[]" opens a section with an empty name.
            const QString name = (end > 0 ? t.mid(1, end - 1) : t.mid(1)).trimmed();
            // A repeated header reopens the earlier section, so its keys merge into it. `current`
            // is taken again after every push_back, because growing m_sections may move the
            // sections in memory.
            current = ini.findSection(name);
            if (!current) {
                ini.m_sections.push_back({name, {}});
                current = &ini.m_sections.back();
            }
            continue;
        }
        // Only the first '=' splits the line, so "a=b=c" gives key "a" and value "b=c". Lines
        // without '=', and any entry that comes before the first header (when `current` is null),
        // are dropped.
        const int eq = line.indexOf('=');
        if (eq <= 0 || !current)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.isEmpty())
            continue;
        // A key repeated in one section keeps its first spelling and position but takes the later
        // value.
        bool replaced = false;
        for (auto& e : current->entries) {
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value; // the last occurrence wins
                replaced = true;
                break;
            }
        }
        if (!replaced)
            current->entries.push_back({key, value});
    }
    return ini;
}

std::optional<IniFile> IniFile::load(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The whole file is read and decoded as UTF-8; only a failed open yields nullopt.
    return fromText(QString::fromUtf8(f.readAll()));
}

QString IniFile::toText() const
{
    QString out;
    for (const auto& s : m_sections) {
        // Keys and values are written unquoted, so spaces at either end of a value are lost when
        // the text is read back, because fromText trims them. Each section, even an empty one, is
        // followed by a blank line.
        out += '[' + s.name + "]\n";
        for (const auto& e : s.entries)
            out += e.key + '=' + e.value + '\n';
        out += '\n';
    }
    return out;
}

bool IniFile::save(const QString& path) const
{
    // QSaveFile writes to a temporary file; returning before commit() discards it and leaves the
    // old file untouched.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const QByteArray data = toText().toUtf8();
    if (f.write(data) != data.size())
        return false;
    return f.commit();
}

const IniFile::Section* IniFile::findSection(const QString& name) const
{
    for (const auto& s : m_sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

IniFile::Section* IniFile::findSection(const QString& name)
{
    // The non-const overload reuses the const search and casts the result back, which is valid
    // because the object itself is not const here.
    return const_cast<Section*>(static_cast<const IniFile*>(this)->findSection(name));
}

bool IniFile::hasSection(const QString& section) const { return findSection(section) != nullptr; }

bool IniFile::hasKey(const QString& section, const QString& key) const { return value(section, key).has_value(); }

std::optional<QString> IniFile::value(const QString& section, const QString& key) const
{
    const Section* s = findSection(section);
    if (!s)
        return std::nullopt;
    for (const auto& e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.value;
    return std::nullopt;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& fallback) const
{
    return value(section, key).value_or(fallback);
}

long long IniFile::readInt(const QString& section, const QString& key, long long fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    bool ok = false;
    // The value is parsed in base 10, so "12abc", "1.5", "0x10" and "" all give the fallback.
    const long long n = v->toLongLong(&ok);
    return ok ? n : fallback;
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const
{
    const auto v = value(section, key);
    if (!v)
        return fallback;
    // The value is trimmed again because setValue stores values as given. For example, "Yes" gives
    // true, while "2" gives the fallback.
    const QString t = v->trimmed().toLower();
    if (t == "1" || t == "true" || t == "yes" || t == "on")
        return true;
    if (t == "0" || t == "false" || t == "no" || t == "off")
        return false;
    return fallback;
}

void IniFile::setValue(const QString& section, const QString& key, const QString& value)
{
    // A missing section is appended at the end, under the case of the name given here. An existing
    // key keeps its original spelling and only its value changes.
    Section* s = findSection(section);
    if (!s) {
        m_sections.push_back({section, {}});
        s = &m_sections.back();
    }
    for (auto& e : s->entries) {
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    }
    s->entries.push_back({key, value});
}

void IniFile::removeKey(const QString& section, const QString& key)
{
    Section* s = findSection(section);
    if (!s)
        return;
    // Every matching entry is removed. The section itself stays even when it becomes empty, and
    // toText still writes its header.
    std::erase_if(s->entries, [&](const Entry& e) { return e.key.compare(key, Qt::CaseInsensitive) == 0; });
}

QStringList IniFile::sections() const
{
    QStringList out;
    for (const auto& s : m_sections)
        out << s.name;
    return out;
}

// An unknown section gives an empty list, the same as an empty section does.
QStringList IniFile::keys(const QString& section) const
{
    QStringList out;
    if (const Section* s = findSection(section))
        for (const auto& e : s->entries)
            out << e.key;
    return out;
}

#pragma once
// A plain INI reader and writer. Section and key names match without regard to case; values are
// kept exactly as written (no escape, list or quote processing), unlike QSettings.

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class IniFile {
public:
    IniFile() = default;

    static IniFile fromText(const QString& text);
    // Reads a file as UTF-8 (a BOM is skipped); nullopt when it cannot be read.
    static std::optional<IniFile> load(const QString& path);
    bool save(const QString& path) const; // written to a temporary file and renamed into place
    QString toText() const;

    bool hasSection(const QString& section) const;
    bool hasKey(const QString& section, const QString& key) const;
    std::optional<QString> value(const QString& section, const QString& key) const;
    QString readString(const QString& section, const QString& key, const QString& fallback = QString()) const;
    // The integer value of a key; the fallback when it is missing or not a whole number.
    long long readInt(const QString& section, const QString& key, long long fallback = 0) const;
    bool readBool(const QString& section, const QString& key, bool fallback = false) const;

    void setValue(const QString& section, const QString& key, const QString& value);
    void removeKey(const QString& section, const QString& key);
    QStringList sections() const;
    QStringList keys(const QString& section) const;

private:
    struct Entry { QString key; QString value; };
    struct Section { QString name; std::vector<Entry> entries; };
    const Section* findSection(const QString& name) const;
    Section* findSection(const QString& name);
    std::vector<Section> m_sections;
};

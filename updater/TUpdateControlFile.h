#pragma once
// The update control file: an INI text with sections update, application, custom, action,
// files, file1..fileN, whatsnew and eula. Section and key names match without regard to case;
// values are taken as written. Paths have their folder prefixes resolved by the engine.

#include "platform/core/DateTime.h"
#include "platform/core/IniFile.h"
#include "platform/os/UpdateSignature.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

struct TDateFormatSettings {
    QString DateFormat = QStringLiteral("dd/mm/yyyy");
    QChar DateSeparator = '/';
    QString TimeFormat = QStringLiteral("hh:nn");
    QChar TimeSeparator = ':';
};

// The date text plus the time text as the engine's formats read them; an unreadable date is
// 1 January 1980, an unreadable time adds nothing.
TDateTime ControlFileDateTime(const QString& date, const QString& time, const TDateFormatSettings& formats);
TDateTime DefaultUpdateDate(); // 1 January 1980

class TUpdateControlFile {
public:
    using PathConverter = std::function<QString(const QString&)>;

    TUpdateControlFile() = default;
    TUpdateControlFile(IniFile ini, PathConverter convert) : m_ini(std::move(ini)), m_convert(std::move(convert)) {}
    static std::optional<TUpdateControlFile> load(const QString& fileName, PathConverter convert);

    QString text(const QString& section, const QString& key, const QString& fallback = QString()) const;
    long long number(const QString& section, const QString& key, long long fallback) const;
    bool flag(const QString& section, const QString& key, bool fallback = false) const;
    QString path(const QString& section, const QString& key) const;
    // "\n" written as two characters becomes a carriage return.
    QString message(const QString& section, const QString& key) const;

    struct Update {
        QString signature, descr, date, time, localversion, unconditional, newversion;
        std::int32_t newsize = 0;
        std::int32_t newchecksum = -1;
    };
    struct Application {
        bool appupdate = false;
        QString appname, appparam, appcomps;
        bool silentrestart = false;
    };
    struct Custom { QString validatemsg, validateparam, processmsg, processparam; };
    struct Action {
        QString msg, htmldlg, runbefore, runbeforeparam, showURL, query, updateURL, runafter, runafterparam;
    };
    struct File {
        QString url, localversion, newversion, customversion, date, time, descr, targetdir;
        std::int32_t newsize = 0;
        std::int32_t newchecksum = -1;
        std::int32_t filesize = 0;
        bool compressed = false, mandatory = false, preselect = true, hidden = false;
        // What the file's bytes must be (keys "bytes", "sha256", "sha512"): a download that
        // differs is refused like one with a bad signature.
        UpdateSignature::ExpectedContent content;
    };
    struct TextWindow { QString file, caption, okbtn, cancelbtn, accept, notaccept; };

    Update update() const;
    Application application() const; // appparam as written (the engine fills in the blank)
    Custom custom() const;
    Action action() const;
    int fileCount() const;
    File file(int number) const; // 1 .. fileCount()
    TextWindow whatsNew(const QString& languageId) const;
    TextWindow eula(const QString& languageId) const;
    const IniFile& ini() const { return m_ini; }
    const PathConverter& converter() const { return m_convert; }

private:
    IniFile m_ini;
    PathConverter m_convert;
};

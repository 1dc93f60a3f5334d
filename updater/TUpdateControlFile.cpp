/*
 * Reads the update control file into typed records and turns its date and time texts into
 * TDateTime. load parses the file through ControlFileRules and pairs the INI with a path
 * converter; the section readers all go through text, number, flag, path and message, which supply
 * fallbacks for missing keys. path sends non-empty values through the converter, message turns a
 * literal backslash-n into a carriage return, and target folders and expected content come from
 * ControlFileRules and UpdateSignature. ControlFileDateTime starts from the default date and
 * replaces it only with a date and time that parse and are in range.
 */
#include "TUpdateControlFile.h"

#include "platform/os/ControlFileRules.h"

#include <QStringList>

namespace {

// Splits at sep into minParts to maxParts trimmed, non-negative integers; a wrong count, a
// non-number or a negative part answers nullopt. Example: " 1:05 " with ':' and 2..3 gives [1, 5],
// while "1:x" gives nullopt.
std::optional<QList<int>> numbers(const QString& text, QChar sep, int minParts, int maxParts)
{
    const QStringList parts = text.trimmed().split(sep);
    if (parts.size() < minParts || parts.size() > maxParts)
        return std::nullopt;
    QList<int> out;
    for (const QString& p : parts) {
        bool ok = false;
        const int n = p.trimmed().toInt(&ok);
        if (!ok || n < 0)
            return std::nullopt;
        out << n;
    }
    return out;
}

// Order of day, month and year as the short date format writes them.
QString dateOrder(const QString& format)
{
    QString order;
    // Keeps the first d, m and y of the lowered format, so "yyyy-mm-dd" gives "ymd"; a format
    // lacking one of them falls back to "dmy".
    for (const QChar c : format.toLower()) {
        if ((c == 'd' || c == 'm' || c == 'y') && !order.contains(c))
            order += c;
    }
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

}

TDateTime DefaultUpdateDate() { return TDateTime::encode(1980, 1, 1); }

TDateTime ControlFileDateTime(const QString& date, const QString& time, const TDateFormatSettings& formats)
{
    TDateTime result = DefaultUpdateDate();
    if (const auto parts = numbers(date, formats.DateSeparator, 3, 3)) {
        const QString order = dateOrder(formats.DateFormat);
        int d = 0, m = 0, y = 0;
        // Assigns parts by position: with order "mdy", "12/31/99" sets m=12, d=31, y=99.
        for (int i = 0; i < 3; ++i) {
            const int v = (*parts)[i];
            if (order[i] == 'd') d = v;
            else if (order[i] == 'm') m = v;
            else y = v;
        }
        // Two-digit years pivot at 50: 49 becomes 2049, 50 becomes 1950, 99 becomes 1999; 100 and
        // above stay as written.
        if (y < 100)
            y += y < 50 ? 2000 : 1900;
        const QDate qd(y, m, d);
        // An impossible date such as 31/02 keeps the 1980 default, to which a valid time is still
        // added.
        if (qd.isValid())
            result = TDateTime::fromDate(qd);
    }
    if (!time.trimmed().isEmpty()) {
        if (const auto parts = numbers(time, formats.TimeSeparator, 2, 3)) {
            const int h = (*parts)[0], n = (*parts)[1], s = parts->size() > 2 ? (*parts)[2] : 0;
            // The range check is done here; an out-of-range time such as 24:00 adds nothing, while
            // "14:30" adds 14 hours 30 minutes to the date value.
            if (h < 24 && n < 60 && s < 60)
                result = TDateTime(result.value() + TDateTime::encodeTime(h, n, s).value());
        }
    }
    return result;
}

std::optional<TUpdateControlFile> TUpdateControlFile::load(const QString& fileName, PathConverter convert)
{
    auto ini = ControlFileRules::readControlFile(fileName);
    // When readControlFile yields nothing, no control file is returned at all.
    if (!ini)
        return std::nullopt;
    return TUpdateControlFile(std::move(*ini), std::move(convert));
}

QString TUpdateControlFile::text(const QString& section, const QString& key, const QString& fallback) const
{
    return m_ini.readString(section, key, fallback);
}

long long TUpdateControlFile::number(const QString& section, const QString& key, long long fallback) const
{
    return m_ini.readInt(section, key, fallback);
}

// Example: "1" is true, "2" or "0" is false, and "yes" or an empty value gives the fallback.
bool TUpdateControlFile::flag(const QString& section, const QString& key, bool fallback) const
{
    // A flag is a number of which only 1 means yes; a value that is no number (empty, say) is
    // the default, as a missing key is.
    return m_ini.readInt(section, key, fallback ? 1 : 0) == 1;
}

QString TUpdateControlFile::path(const QString& section, const QString& key) const
{
    const QString v = text(section, key);
    // The converter never sees an empty text; without a converter the value comes back as written.
    return m_convert && !v.isEmpty() ? m_convert(v) : v;
}

QString TUpdateControlFile::message(const QString& section, const QString& key) const
{
    QString v = text(section, key);
    // Only the two-character sequence is replaced; a real line end in the value is kept.
    v.replace(QStringLiteral("\\n"), QStringLiteral("\r"));
    return v;
}

TUpdateControlFile::Update TUpdateControlFile::update() const
{
    const QString s = QStringLiteral("update");
    Update u;
    u.signature = text(s, QStringLiteral("signature"));
    u.descr = message(s, QStringLiteral("descr"));
    u.date = text(s, QStringLiteral("date"));
    u.time = text(s, QStringLiteral("time"));
    u.localversion = path(s, QStringLiteral("localversion"));
    u.unconditional = text(s, QStringLiteral("unconditional"));
    u.newversion = text(s, QStringLiteral("newversion"));
    // A missing newsize reads as 0 and a missing newchecksum as -1.
    u.newsize = std::int32_t(number(s, QStringLiteral("newsize"), 0));
    u.newchecksum = std::int32_t(number(s, QStringLiteral("newchecksum"), -1));
    return u;
}

TUpdateControlFile::Application TUpdateControlFile::application() const
{
    const QString s = QStringLiteral("application");
    Application a;
    a.appupdate = flag(s, QStringLiteral("appupdate"));
    a.appname = path(s, QStringLiteral("appname"));
    a.appparam = text(s, QStringLiteral("appparam"));
    a.appcomps = path(s, QStringLiteral("appcomps"));
    a.silentrestart = flag(s, QStringLiteral("silentrestart"));
    return a;
}

TUpdateControlFile::Custom TUpdateControlFile::custom() const
{
    const QString s = QStringLiteral("custom");
    return {text(s, QStringLiteral("validatemsg")), text(s, QStringLiteral("validateparam")),
            text(s, QStringLiteral("processmsg")), text(s, QStringLiteral("processparam"))};
}

TUpdateControlFile::Action TUpdateControlFile::action() const
{
    const QString s = QStringLiteral("action");
    Action a;
    a.msg = message(s, QStringLiteral("msg"));
    a.htmldlg = path(s, QStringLiteral("htmldlg"));
    a.runbefore = path(s, QStringLiteral("runbefore"));
    a.runbeforeparam = text(s, QStringLiteral("runbeforeparam"));
    a.showURL = path(s, QStringLiteral("showURL"));
    a.query = message(s, QStringLiteral("query"));
    a.updateURL = text(s, QStringLiteral("updateURL"));
    a.runafter = path(s, QStringLiteral("runafter"));
    a.runafterparam = text(s, QStringLiteral("runafterparam"));
    return a;
}

int TUpdateControlFile::fileCount() const
{
    return UpdateSignature::fileSectionCount(m_ini);
}

TUpdateControlFile::File TUpdateControlFile::file(int number) const
{
    // Sections are named file1, file2 and so on; number is not checked here, so a missing section
    // yields all the fallbacks.
    const QString s = QStringLiteral("file%1").arg(number);
    File f;
    f.url = path(s, QStringLiteral("url"));
    f.localversion = path(s, QStringLiteral("localversion"));
    f.newversion = text(s, QStringLiteral("newversion"));
    f.newsize = std::int32_t(this->number(s, QStringLiteral("newsize"), 0));
    f.newchecksum = std::int32_t(this->number(s, QStringLiteral("newchecksum"), -1));
    f.customversion = text(s, QStringLiteral("customversion"));
    f.date = text(s, QStringLiteral("date"));
    f.time = text(s, QStringLiteral("time"));
    f.descr = text(s, QStringLiteral("descr"));
    // The target folder is resolved by ControlFileRules with the same converter as the other
    // paths.
    f.targetdir = ControlFileRules::targetDir(m_ini, s, m_convert);
    f.compressed = flag(s, QStringLiteral("compressed"));
    f.filesize = std::int32_t(this->number(s, QStringLiteral("filesize"), 0));
    f.mandatory = flag(s, QStringLiteral("mandatory"));
    // preselect is the one file flag whose fallback is true: a file without the key is
    // preselected.
    f.preselect = flag(s, QStringLiteral("preselect"), true);
    f.hidden = flag(s, QStringLiteral("hidden"));
    f.content = UpdateSignature::expectedContent(m_ini, s);
    return f;
}

TUpdateControlFile::TextWindow TUpdateControlFile::whatsNew(const QString& languageId) const
{
    const QString s = QStringLiteral("whatsnew");
    TextWindow w;
    // Only the file key is per language (languageId "_en" reads section "whatsnew_en"); caption
    // and buttons come from the plain section.
    w.file = text(s + languageId, QStringLiteral("file"));
    w.caption = text(s, QStringLiteral("caption"));
    // An empty caption, missing or written blank, is replaced.
    if (w.caption.isEmpty())
        w.caption = QStringLiteral("What's new");
    w.okbtn = text(s, QStringLiteral("okbtn"), QStringLiteral("Ok"));
    w.cancelbtn = text(s, QStringLiteral("cancelbtn"), QStringLiteral("Cancel"));
    return w;
}

TUpdateControlFile::TextWindow TUpdateControlFile::eula(const QString& languageId) const
{
    const QString s = QStringLiteral("eula");
    TextWindow w;
    w.file = text(s + languageId, QStringLiteral("file"));
    // The EULA caption has no fallback and may stay empty.
    w.caption = text(s, QStringLiteral("caption"));
    w.okbtn = text(s, QStringLiteral("okbtn"), QStringLiteral("Ok"));
    w.accept = text(s, QStringLiteral("accept"), QStringLiteral("I accept"));
    w.notaccept = text(s, QStringLiteral("notaccept"), QStringLiteral("I do not accept"));
    return w;
}

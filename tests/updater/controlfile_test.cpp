/*
 * Tests TUpdateControlFile, which reads control-file text through IniFile::fromText and passes
 * values through the engine's ConvertPrefix. Also tested are the typed accessors of each section
 * with their defaults, the rules for numbers and flags, and ControlFileDateTime with its
 * fallbacks. Each test makes its own TLiveUpdate only for its prefix conversion, so nothing is
 * downloaded.
 */
#include "updater/TUpdateControlFile.h"
#include "updater/FileHelpers.h"
#include "updater/TLiveUpdate.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace {
TUpdateControlFile parse(const QString& text, TLiveUpdate* engine)
{
    // The converter holds only a pointer to the engine. Each test declares its engine before
    // parsing, and the engine outlives the parsed object.
    return TUpdateControlFile(IniFile::fromText(text), [engine](const QString& v) { return engine->ConvertPrefix(v); });
}
}

TEST(UpdaterControlFile, FolderPrefixes)
{
    TLiveUpdate engine;
    const QString app = QCoreApplication::applicationDirPath();
    // A known prefix becomes its folder followed by "." and the rest of the text, with backslashes
    // kept. {APP} matches in any case and maps to the application's folder plus "/".
    EXPECT_EQ(engine.ConvertPrefix("{APP}\\Moravel.exe"), app + "/.\\Moravel.exe");
    EXPECT_EQ(engine.ConvertPrefix("{app}\\Moravel.exe"), app + "/.\\Moravel.exe");
    EXPECT_EQ(localPath(engine.ConvertPrefix("{app}\\Moravel.exe")), app + "/./Moravel.exe");
    // An unknown prefix maps to an empty folder, so only "." stays: "{FOO}\\x.exe" becomes
    // ".\\x.exe".
    EXPECT_EQ(engine.ConvertPrefix("{FOO}\\x.exe"), ".\\x.exe");
    EXPECT_EQ(engine.ConvertPrefix("{WIN}\\x"), ".\\x");
    EXPECT_EQ(engine.ConvertPrefix("no prefix"), "no prefix");
    // Without a closing brace the text is not a prefix and stays as it is.
    EXPECT_EQ(engine.ConvertPrefix("open {APP"), "open {APP");
    EXPECT_TRUE(engine.ConvertPrefix("{TMP}a").endsWith("/.a"));
    EXPECT_TRUE(engine.ConvertPrefix("{DOC}").endsWith("/."));
    qputenv("ProgramFiles", "/opt/programs");
    // {PF} takes its folder from the ProgramFiles environment variable. Once the variable is
    // unset, it behaves like an unknown prefix.
    EXPECT_EQ(engine.ConvertPrefix("{PF}\\m"), "/opt/programs/.\\m");
    qunsetenv("ProgramFiles");
    EXPECT_EQ(engine.ConvertPrefix("{PF}\\m"), ".\\m");
    engine.OnConvertPrefix = [](const QString& name, QString& folder) { if (name == "APP") folder = "/srv/app/"; };
    // OnConvertPrefix can set the folder for a name. The result shows that every prefix in the
    // text is replaced, not only the first: {FOO} becomes ".".
    EXPECT_EQ(engine.ConvertPrefix("{APP}\\a{FOO}"), "/srv/app/.\\a.");
}

TEST(UpdaterControlFile, EverySectionWithDefaults)
{
    TLiveUpdate engine;
    // Only [files] and two file sections are given. Every other accessor must fall back to its
    // defaults, and the empty [file2] still counts.
    const auto cf = parse("[files]\ncount=2\n[file1]\nurl=https://h/a.exe\n[file2]\n", &engine);
    const auto u = cf.update();
    EXPECT_TRUE(u.signature.isEmpty());
    EXPECT_EQ(u.newsize, 0);
    EXPECT_EQ(u.newchecksum, -1);
    const auto a = cf.application();
    EXPECT_FALSE(a.appupdate);
    EXPECT_TRUE(a.appparam.isEmpty());
    EXPECT_FALSE(a.silentrestart);
    EXPECT_EQ(cf.fileCount(), 2);
    const auto f = cf.file(1);
    EXPECT_TRUE(f.preselect);
    EXPECT_FALSE(f.mandatory);
    EXPECT_FALSE(f.hidden);
    EXPECT_FALSE(f.compressed);
    EXPECT_EQ(f.newchecksum, -1);
    const auto w = cf.whatsNew(QString());
    EXPECT_EQ(w.caption, "What's new");
    EXPECT_EQ(w.okbtn, "Ok");
    EXPECT_EQ(w.cancelbtn, "Cancel");
    const auto e = cf.eula(QString());
    EXPECT_TRUE(e.caption.isEmpty());
    EXPECT_EQ(e.accept, "I accept");
    EXPECT_EQ(e.notaccept, "I do not accept");
}

TEST(UpdaterControlFile, KindsOfValues)
{
    TLiveUpdate engine;
    // Section and key names are matched without regard to case, as [Update], [APPLICATION],
    // NewSize and NEWCHECKSUM show.
    const auto cf = parse(
        "[Update]\nDescr=line one\\nline two\nNewSize=12x\nNEWCHECKSUM=-5\nnewversion=1,52,0,80\nsignature=a=b\n"
        "[APPLICATION]\nappupdate=1\nappname={APP}\\Moravel.exe\nappcomps=Moravel.exe lib.so\nsilentrestart=yes\n"
        "[action]\nmsg=Hello\\nWorld\nquery=Go?\nupdateURL=https://new/x.inf\nrunafter={FOO}\\after\n"
        "[custom]\nvalidatemsg=v\nprocessparam=p\n"
        "[files]\ncount=nothing\n"
        "[file1]\nurl={APP}\\x.dll\ntargetdir={APP}\\sub\nmandatory=1\npreselect=0\nhidden=2\ncompressed=1\nfilesize=100\n"
        "[whatsnewDE]\nfile=https://h/neu.txt\n[whatsnew]\ncaption=Neu\n",
        &engine);
    const auto u = cf.update();
    EXPECT_EQ(u.descr, "line one\rline two");
    // "12x" is not a whole number, so it gives the default 0, not 12.
    EXPECT_EQ(u.newsize, 0);
    EXPECT_EQ(u.newchecksum, -5);
    EXPECT_EQ(u.newversion, "1,52,0,80");
    // Only the first '=' splits key from value, so the signature keeps "a=b".
    EXPECT_EQ(u.signature, "a=b");
    const auto a = cf.application();
    EXPECT_TRUE(a.appupdate);
    EXPECT_EQ(a.appname, QCoreApplication::applicationDirPath() + "/.\\Moravel.exe");
    // "yes" is no number, so the flag keeps its default of false.
    EXPECT_FALSE(a.silentrestart);
    const auto act = cf.action();
    EXPECT_EQ(act.msg, "Hello\rWorld");
    EXPECT_EQ(act.updateURL, "https://new/x.inf");
    EXPECT_EQ(act.runafter, ".\\after");
    EXPECT_EQ(cf.custom().validatemsg, "v");
    EXPECT_EQ(cf.custom().processparam, "p");
    // count=nothing reads as 0, yet file(1) can still be read directly.
    EXPECT_EQ(cf.fileCount(), 0);
    const auto f = cf.file(1);
    // The target folder gets a trailing backslash appended after its {APP} prefix is converted.
    EXPECT_TRUE(f.targetdir.endsWith("sub\\"));
    EXPECT_TRUE(f.mandatory);
    EXPECT_FALSE(f.preselect);
    EXPECT_FALSE(f.hidden);
    EXPECT_TRUE(f.compressed);
    EXPECT_EQ(f.filesize, 100);
    EXPECT_EQ(cf.whatsNew("DE").file, "https://h/neu.txt");
    // The caption is not in [whatsnewDE], so it is taken from [whatsnew]. That plain section names
    // no file, so whatsNew(QString()) has none.
    EXPECT_EQ(cf.whatsNew("DE").caption, "Neu");
    EXPECT_TRUE(cf.whatsNew(QString()).file.isEmpty());
}

// A flag is a number of which only 1 means yes; a value that is no number gives the default.
TEST(UpdaterControlFile, FlagValuesThatAreNoNumberGiveTheDefault)
{
    TLiveUpdate engine;
    struct Row { const char* value; bool preselect; bool mandatory; };
    const Row rows[] = {
        {"", true, false}, {"ja", true, false}, {" ", true, false}, {"1", true, true}, {"0", false, false}, {"2", false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.value);
        const auto f = parse(QStringLiteral("[file1]\npreselect=%1\nmandatory=%1\n").arg(r.value), &engine).file(1);
        EXPECT_EQ(f.preselect, r.preselect);
        EXPECT_EQ(f.mandatory, r.mandatory);
    }
}

TEST(UpdaterControlFile, Dates)
{
    const TDateFormatSettings f;
    // The default settings read day/month/year. With no time the result is midnight, so the values
    // can be compared exactly.
    EXPECT_EQ(ControlFileDateTime("31/12/2018", QString(), f).value(), TDateTime::encode(2018, 12, 31).value());
    // With a time the value has a fraction of a day, so it is compared with a tolerance.
    EXPECT_NEAR(ControlFileDateTime("31/12/2018", "13:45", f).value(), TDateTime::encode(2018, 12, 31, 13, 45).value(), 1e-9);
    // A time that cannot be read is dropped, and the date alone is kept.
    EXPECT_EQ(ControlFileDateTime("31/12/2018", "25:99", f).value(), TDateTime::encode(2018, 12, 31).value());
    // A date in another layout, or a day that does not exist, gives DefaultUpdateDate.
    EXPECT_EQ(ControlFileDateTime("2018-12-31", QString(), f).value(), DefaultUpdateDate().value());
    EXPECT_EQ(ControlFileDateTime("31/02/2018", QString(), f).value(), DefaultUpdateDate().value());
    // An empty date gives 1 January 1980.
    EXPECT_EQ(ControlFileDateTime(QString(), QString(), f).value(), TDateTime::encode(1980, 1, 1).value());
    TDateFormatSettings us;
    us.DateFormat = "mm.dd.yyyy";
    us.DateSeparator = '.';
    // The same text is read by the format and separator of the given settings, here month first
    // with dots.
    EXPECT_EQ(ControlFileDateTime("12.31.2018", QString(), us).value(), TDateTime::encode(2018, 12, 31).value());
}

// The control file's actions, the download questions, the what's-new and licence windows, the
// confinement of targets, the clean-up of a failed run and the hand-over to the restart helper.

#include "UpdaterFixture.h"
#include "desktop/ScreenRun.h"

#include "updater/FileHelpers.h"
#include "updater/TLiveUpdate.h"
#include "updater/TProgressForm.h"
#include "updater/TerminationSignal.h"

#include "platform/core/DialogService.h"
#include "platform/os/ExeVersion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QFileInfo>
#include <QRadioButton>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <functional>

namespace {

// Records every status number before forwarding it to the base, so the base behaviour is
// unchanged. It also catches what would be opened on the desktop and, on request, replaces the
// restart helper with a shell script.
class ActionEngine : public TLiveUpdate {
public:
    // Message numbers in the order DoStatus received them; tests clear it before each run they
    // check.
    std::vector<int> statuses;
    // Targets handed to OpenWithDesktop. The constructor's replacement records them and reports
    // success without starting any desktop program.
    QStringList opened;
    QStringList helperArgs;
    // When non-empty, this is the path of the file into which the replacement helper writes its
    // arguments.
    QString fakeHelper; // a script written in place of the real helper
    ActionEngine() { OpenWithDesktop = [this](const QString& t) { opened << t; return true; }; }
    void DoStatus(int message, const QString& parameter, int statusCode, int errorCode) override
    {
        statuses.push_back(message);
        TLiveUpdate::DoStatus(message, parameter, statusCode, errorCode);
    }
    // Checks only whether a number appeared at all, not its position or how often.
    bool saw(int m) const { return std::find(statuses.begin(), statuses.end(), m) != statuses.end(); }
    // With fakeHelper empty the real helper is extracted, as
    // TheHelperComesOutOfTheResourceAsAProgram relies on. Otherwise a /bin/sh script is written at
    // the same WinTempDir() + "lusetup" path. The result is whether the script could be made
    // executable for its owner.
    bool ExtractUpdater() override
    {
        if (fakeHelper.isEmpty())
            return TLiveUpdate::ExtractUpdater();
        const QString path = WinTempDir() + "lusetup";
        // Each argument is written in brackets on its own line, so a blank argument stays visible:
        // " " comes out as "[ ]". The redirection after "done" truncates the file once per start.
        writeFile(path, ("#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + fakeHelper + "'\n").toUtf8());
        return QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
};

// Clicks the button (or choice) named `name` of the window named `window` once it is open.
void clickWhenOpen(const QString& window, const QStringList& names)
{
    // The timer has no parent. It deletes itself through deleteLater once the window was found. It
    // can only fire while an event loop runs, here the one the modal window spins inside DoUpdate.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, window, names] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != window || !w->isVisible())
                continue;
            // Buttons are clicked in the given order, and names that are not found are skipped.
            // "AcceptChoice" must therefore come before "OkButton" for the licence to be accepted
            // before the window closes.
            for (const QString& n : names)
                if (auto* b = w->findChild<QAbstractButton*>(n))
                    b->click();
            timer->stop();
            timer->deleteLater();
            return;
        }
    });
    timer->start(10);
}

QString waitForFile(const QString& path)
{
    // Polls for up to 400 × 10 ms, about four seconds, because the scripts the engine starts may
    // finish after DoUpdate has returned.
    for (int i = 0; i < 400 && !QFileInfo::exists(path); ++i)
        QThread::msleep(10);
    // The extra 20 ms gives a writer that has just created the file time to finish it.
    QThread::msleep(20);
    return QString::fromUtf8(readFile(path));
}

}

// install serves as the program folder and outside as a folder beyond it. Every test shares one
// engine and one scripted dialog service, so row loops reset their state before each run.
class UpdaterActions : public UpdaterTest {
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        // A failed assertion here ends SetUp, and the test body does not run on missing folders.
        ASSERT_TRUE(install.isValid() && outside.isValid());
        // From here on {APP} resolves into install, as the scripts of ActionsAsATable rely on, and
        // targets are confined to it.
        Folders::setProgramFolderForTesting(install.path());
        engine.URL = server->url("/upd/Control.INF");
        // Silent by default; DownloadQuestions and ErrorBoxOnlyWhenTheRunIsNotSilent switch it per
        // run.
        engine.UpdateUpdate = wuuSilent;
        dialogs = new ScriptedDialogService;
        // TearDown clears the instance again before the base teardown runs.
        DialogService::setInstance(dialogs);
        offer("/upd/payload.dat", "payload");
    }
    void TearDown() override
    {
        DialogService::setInstance(nullptr);
        UpdaterTest::TearDown();
    }
    // A control file offering payload.dat into the program folder, with `extra` sections.
    void control(const QString& extra, const QString& target = QString())
    {
        // extra is placed right after "unconditional=1", so it must begin with its own section
        // header, or its lines join [update]. For example, "[action]\nmsg=x" yields
        // "[update]\nunconditional=1\n[action]\nmsg=x\n[files]...". contentKeys adds the payload's
        // size and hash keys.
        offer("/upd/Control.INF", ("[update]\nunconditional=1\n" + extra + "\n[files]\ncount=1\n[file1]\nurl=" +
                                   server->url("/upd/payload.dat") + "\ntargetdir=" + (target.isEmpty() ? install.path() : target) + "\n"
                                   + QString::fromStdString(contentKeys("payload")))
                                      .toStdString());
    }
    // True only when the file holds exactly "payload". Row loops remove it first, so an earlier
    // run cannot count.
    bool fetched() const { return readFile(install.filePath("payload.dat")) == "payload"; }
    QStringList privateFolders() const
    {
        // The run's private folders under the fixture's temporary folder; a finished or failed run
        // must leave none behind.
        return QDir(tmp.path()).entryList({"moravel-update-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    ActionEngine engine;
    ScriptedDialogService* dialogs = nullptr;
    QTemporaryDir install, outside;
};

TEST_F(UpdaterActions, ActionsAsATable)
{
    const QString marker = install.filePath("ran-before.txt");
    const QString script = install.filePath("before.sh");
    // The marker shows how runbeforeparam was split: "\"a b\" c" must arrive as the two arguments
    // "a b" and "c", written as "a b|c".
    ASSERT_TRUE(writeFile(script, ("#!/bin/sh\necho \"$1|$2\" > '" + marker + "'\n").toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString afterMarker = install.filePath("ran-after.txt");
    const QString after = install.filePath("after.sh");
    ASSERT_TRUE(writeFile(after, ("#!/bin/sh\necho \"$1\" > '" + afterMarker + "'\n").toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(after, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    // statuses lists numbers that must appear, though others may too. messages, questions and
    // opened must match exactly, and answers are handed out in order to the questions asked.
    struct Row {
        const char* name;
        QString action;
        std::vector<bool> answers;
        bool fetched;
        std::vector<int> statuses;
        QStringList messages, questions, opened;
    };
    // In msg, the control file's "\\n" must reach the message box as "\r". query with a no answer
    // must stop the download.
    const Row rows[] = {
        {"msg", "msg=Neue Version\\nbitte warten", {}, true, {934, 948}, {"Neue Version\rbitte warten"}, {}, {}},
        {"htmldlg", "htmldlg={APP}\\info.html", {}, true, {935}, {}, {}, {}},
        {"query yes", "query=Jetzt?", {true}, true, {936}, {}, {"Jetzt?"}, {}},
        {"query no", "query=Jetzt?", {false}, false, {936}, {}, {"Jetzt?"}, {}},
        {"showURL", "showURL=https://example.invalid/news", {}, true, {942}, {}, {}, {"https://example.invalid/news"}},
        {"updateURL", "updateURL=https://example.invalid/next.INF", {}, true, {941, 948}, {}, {}, {}},
        {"runbefore", "runbefore={APP}\\before.sh\nrunbeforeparam=\"a b\" c", {}, true, {}, {}, {}, {}},
        {"runafter", "runafter={APP}\\after.sh\nrunafterparam=done", {}, true, {948}, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(install.filePath("payload.dat"));
        dialogs->messages.clear();
        dialogs->questions.clear();
        // Answers are queued before the run, because the question is asked synchronously inside
        // DoUpdate.
        for (bool a : r.answers)
            dialogs->scriptAnswer(a);
        engine.statuses.clear();
        engine.opened.clear();
        control("[action]\n" + r.action);
        engine.DoUpdate(false);
        EXPECT_EQ(fetched(), r.fetched);
        for (int s : r.statuses)
            EXPECT_TRUE(engine.saw(s)) << s;
        EXPECT_EQ(dialogs->messages, r.messages);
        EXPECT_EQ(dialogs->questions, r.questions);
        EXPECT_EQ(engine.opened, r.opened);
    }
    // Checked only after all rows, through waitForFile, since the scripts may still be running
    // when DoUpdate returns.
    EXPECT_EQ(waitForFile(marker), "a b|c\n");
    EXPECT_EQ(waitForFile(afterMarker), "done\n");
}

TEST_F(UpdaterActions, ActionsOfAControlFileWhoseSignatureFailsNeverRun)
{
    const std::string text = "[update]\nunconditional=1\n[action]\nmsg=hello\nshowURL=https://example.invalid/\n"
                             "[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/payload.dat").toStdString() + "\n" + contentKeys("payload");
    server->put("/upd/Control.INF", text);
    // The signature covers the text plus one blank, so it does not match the text served. The msg
    // and showURL actions must then stay unseen, and 934, the status the msg row reports, never
    // appears.
    server->put("/upd/Control.INF.sig", keys->sign(text + " "));
    engine.DoUpdate(false);
    EXPECT_TRUE(engine.saw(927));
    EXPECT_TRUE(dialogs->messages.isEmpty());
    EXPECT_TRUE(engine.opened.isEmpty());
    EXPECT_FALSE(engine.saw(934));
}

// The whole control file is checked before any of it runs: a later section that breaks a rule
// stops the run before the actions and the earlier files.
TEST_F(UpdaterActions, AControlFileThatBreaksARuleInALaterSectionRunsNothing)
{
    const QString marker = install.filePath("ran-before.txt");
    const QString script = install.filePath("before.sh");
    // The marker only appears if runbefore is started; the check at the end shows it never was in
    // either row.
    ASSERT_TRUE(writeFile(script, ("#!/bin/sh\ntouch '" + marker + "'\n").toUtf8()));
    ASSERT_TRUE(QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    offer("/upd/second.dat", "second");
    struct Row { const char* name; QString second; };
    const Row rows[] = {
        {"a later section that names no size and hash", "targetdir=" + install.path() + "\n"},
        {"a later section whose target lies outside", "targetdir=" + outside.path() + "\n" + QString::fromStdString(contentKeys("second"))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(install.filePath("payload.dat"));
        // The request count before this row is taken, so the check below shows that neither file
        // was asked for during this row.
        const int asked = server->requests("/upd/payload.dat") + server->requests("/upd/second.dat");
        offer("/upd/Control.INF", ("[update]\nunconditional=1\n[action]\nmsg=hello\nshowURL=https://example.invalid/\n"
                                   "runbefore={APP}\\before.sh\n[files]\ncount=2\n[file1]\nurl=" + server->url("/upd/payload.dat")
                                   + "\ntargetdir=" + install.path() + "\n" + QString::fromStdString(contentKeys("payload"))
                                   + "[file2]\nurl=" + server->url("/upd/second.dat") + "\n" + r.second)
                                      .toStdString());
        engine.statuses.clear();
        // The check of the new version alone already refuses this control file.
        EXPECT_FALSE(engine.NewVersionAvailable(false));
        engine.DoUpdate(false);
        EXPECT_TRUE(engine.saw(927));
        EXPECT_FALSE(engine.saw(934));
        EXPECT_TRUE(dialogs->messages.isEmpty());
        EXPECT_TRUE(engine.opened.isEmpty());
        EXPECT_EQ(server->requests("/upd/payload.dat") + server->requests("/upd/second.dat"), asked);
        EXPECT_FALSE(fetched());
        // leftovers() comes from the base fixture and must be empty, so the refused run leaves
        // nothing behind.
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(',').toStdString();
    }
    // The script would have been started before the files were fetched.
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(UpdaterActions, DownloadQuestions)
{
    offer("/upd/second.dat", "second");
    const QString text = "[update]\nunconditional=1\n[files]\ncount=2\n[file1]\nurl=" + server->url("/upd/payload.dat") +
                         "\ntargetdir=" + install.path() + "\n" + QString::fromStdString(contentKeys("payload")) + "[file2]\nurl=" + server->url("/upd/second.dat") +
                         "\ntargetdir=" + install.path() + "\n" + QString::fromStdString(contentKeys("second"));
    offer("/upd/Control.INF", text.toStdString());

    // With wuuPromptOnce a single question covers all files, and one no skips both.
    engine.UpdateUpdate = wuuPromptOnce;
    dialogs->scriptAnswer(false);
    engine.DoUpdate(false);
    EXPECT_EQ(dialogs->questions, QStringList{"Download update files ?"});
    EXPECT_FALSE(fetched());
    EXPECT_FALSE(QFileInfo::exists(install.filePath("second.dat")));

    // With wuuPromptAll each file is asked for by name, in file order. The queued no and yes go to
    // payload.dat and second.dat in turn.
    engine.UpdateUpdate = wuuPromptAll;
    dialogs->questions.clear();
    dialogs->scriptAnswer(false);
    dialogs->scriptAnswer(true);
    engine.DoUpdate(false);
    EXPECT_EQ(dialogs->questions, (QStringList{"Download update file : payload.dat", "Download update file : second.dat"}));
    EXPECT_FALSE(fetched());
    EXPECT_EQ(readFile(install.filePath("second.dat")), "second");
}

TEST_F(UpdaterActions, WhatsNewAndLicenceWindows)
{
    offer("/upd/news.txt", "Plain news");
    offer("/upd/news.rtf", "{\\rtf1\\ansi {\\b Fett} und normal\\par}");
    offer("/upd/eula.txt", "Licence text");
    struct Row {
        const char* name;
        QString sections;
        QString window;
        QStringList clicks;
        bool fetched;
        int status;
    };
    const QString news = "[whatsnew]\nfile=" + server->url("/upd/news.txt") + "\ncaption=Neu\n";
    const QString eula = "[eula]\nfile=" + server->url("/upd/eula.txt") + "\n";
    // Both licence rows report 939. Only the fetched column tells closing without choosing
    // "AcceptChoice" apart from accepting.
    const Row rows[] = {
        {"what's new accepted", news, "WhatsNewDialog", {"OkButton"}, true, 937},
        {"what's new declined", news, "WhatsNewDialog", {"CancelButton"}, false, 938},
        {"licence closed untouched", eula, "EULADialog", {"OkButton"}, false, 939},
        {"licence accepted", eula, "EULADialog", {"AcceptChoice", "OkButton"}, true, 939},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(install.filePath("payload.dat"));
        engine.statuses.clear();
        control(r.sections);
        // The clicker must be armed before DoUpdate, because DoUpdate does not return while the
        // window is open.
        clickWhenOpen(r.window, r.clicks);
        engine.DoUpdate(false);
        EXPECT_EQ(fetched(), r.fetched);
        EXPECT_TRUE(engine.saw(r.status));
    }

    // Rich text is converted, not shown as its source.
    control("[whatsnew]\nfile=" + server->url("/upd/news.rtf") + "\n");
    QString shown;
    auto* timer = new QTimer;
    // shown is captured by reference; it outlives the timer because the timer stops before
    // DoUpdate returns.
    QObject::connect(timer, &QTimer::timeout, [&shown, timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "WhatsNewDialog" && w->isVisible()) {
                // The browser's plain text is read before Ok is clicked. "Fett" must be there as
                // text and the "\rtf" source must not.
                shown = w->findChild<QTextBrowser*>()->toPlainText();
                w->findChild<QAbstractButton*>("OkButton")->click();
                timer->stop();
                timer->deleteLater();
            }
    });
    timer->start(10);
    engine.DoUpdate(false);
    EXPECT_TRUE(shown.contains("Fett")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("\\rtf")) << shown.toStdString();
}

// The engine's windows open over the updater's window (here a stand-in of its size in the
// screen's top-left part), not at the centre of a 1920 x 1080 screen beside it.
TEST_F(UpdaterActions, TheEngineWindowsOpenOverTheUpdatersWindowAt1920x1080)
{
    if (ScreenRun::inside().isEmpty()) {
        // Outside such a run, the test starts itself again by name on a 1920 × 1080 screen and
        // returns. The run inside performs the checks.
        ScreenRun::runAt("UpdaterActions.TheEngineWindowsOpenOverTheUpdatersWindowAt1920x1080", {QSize(1920, 1080)});
        return;
    }
    QWidget fenster;
    fenster.setWindowTitle("Moravel Windows-Client Update");
    fenster.setGeometry(40, 40, 541, 256);
    fenster.show();
    fenster.activateWindow();
    // Processing events lets the window be placed and framed before its frame geometry is read.
    QApplication::processEvents();
    const QRect ueber = fenster.frameGeometry();
    // Over it: its centre on the window, and no wider than the window, within the window's width.
    auto liegtUeber = [&](const QRect& r) {
        // For example, with the frame about x 40 to 581, a 400-wide dialog centred over it spans
        // about 110 to 510 and passes. The same dialog centred on the screen spans 760 to 1160, so
        // its centre falls outside.
        return ueber.contains(r.center()) && r.left() >= ueber.left() && r.right() <= ueber.right();
    };
    // With progress shown, a TProgressForm exists while the file downloads, and the progress
    // callback below can measure it.
    engine.ShowDownloadProgress = true;
    control("[whatsnew]\nfile=" + server->url("/upd/news.txt") + "\n");
    // Setting the news body after control() is enough, since it is only fetched inside DoUpdate.
    offer("/upd/news.txt", "Neu");
    QRect neuigkeiten, fortschritt;
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&neuigkeiten, timer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "WhatsNewDialog" && w->isVisible()) {
                neuigkeiten = w->frameGeometry();
                w->findChild<QAbstractButton*>("OkButton")->click();
                timer->stop();
                timer->deleteLater();
            }
    });
    timer->start(10);
    // Called during the download, so the progress form is still open when its frame geometry is
    // taken.
    engine.OnFileProgress = [&](const QString&, qint64, qint64) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TProgressForm*>(w))
                fortschritt = f->frameGeometry();
    };
    engine.DoUpdate(false);
    // Without the download, neither geometry would have been recorded, and the checks below would
    // mean nothing.
    ASSERT_TRUE(fetched());
    EXPECT_TRUE(liegtUeber(neuigkeiten)) << neuigkeiten.x() << "," << neuigkeiten.y();
    EXPECT_TRUE(liegtUeber(fortschritt)) << fortschritt.x() << "," << fortschritt.y();
}

TEST_F(UpdaterActions, TargetsOutsideTheProgramFoldersAreRefused)
{
    // A link inside the program folder that points to the outside folder, for the row that goes
    // through it.
    ASSERT_TRUE(QFile::link(outside.path(), install.filePath("linked")));
    struct Row { const char* name; QString target; bool placed; };
    const Row rows[] = {
        {"another folder", outside.path(), false},
        {"dot-dot out of the program folder", install.path() + "/../" + QFileInfo(outside.path()).fileName(), false},
        {"dot-dot that stays inside", install.path() + "/sub/../sub2", false},
        {"a link that leads out", install.filePath("linked"), false},
        {"a new folder inside", install.filePath("new/deeper"), true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        engine.statuses.clear();
        control(QString(), r.target);
        engine.DoUpdate(false);
        EXPECT_EQ(QFileInfo::exists(r.target + "/payload.dat"), r.placed);
        // In no row may the payload reach the outside folder, including the paths through ".." and
        // the link.
        EXPECT_FALSE(QFileInfo::exists(outside.filePath("payload.dat")));
        // The control file is refused as a whole, before anything is fetched.
        EXPECT_EQ(engine.saw(927), !r.placed);
    }
}

TEST_F(UpdaterActions, AFailedRunRemovesTheFoldersItMade)
{
    // Only a .sig entry exists for missing.dat, not the file itself, so the download fails after
    // the target folders may already be created.
    server->put("/upd/missing.dat.sig", "x");
    offer("/upd/Control.INF", ("[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/missing.dat") +
                               "\ntargetdir=" + install.filePath("made/here") + "\n").toStdString() + contentKeys("x"));
    engine.DoUpdate(false);
    EXPECT_TRUE(engine.saw(946));
    EXPECT_FALSE(QFileInfo::exists(install.filePath("made")));
    EXPECT_TRUE(privateFolders().isEmpty()) << privateFolders().join(',').toStdString();
}

TEST_F(UpdaterActions, SigtermInTheMiddleOfARunRemovesWhatItMade)
{
    // 2 MiB, so the progress callback fires while the download is still running.
    const std::string big(2 * 1024 * 1024, 'b');
    offer("/upd/big.dat", big);
    offer("/upd/Control.INF", ("[update]\nunconditional=1\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/big.dat") +
                               "\ntargetdir=" + install.filePath("made") + "\n").toStdString() + contentKeys(big));
    // While this object lives, a SIGTERM is turned into engine.Terminate().
    TerminationSignal stop([this] { engine.Terminate(); });
    bool raised = false;
    engine.OnFileProgress = [&](const QString&, qint64, qint64) {
        // The flag makes sure the signal is raised only once, on the first progress call, although
        // later calls keep coming.
        if (!raised) {
            raised = true;
            std::raise(SIGTERM);
        }
    };
    engine.DoUpdate(false);
    EXPECT_TRUE(raised);
    EXPECT_TRUE(engine.TerminateRequested());
    EXPECT_FALSE(QFileInfo::exists(install.filePath("made")));
    EXPECT_TRUE(privateFolders().isEmpty()) << privateFolders().join(',').toStdString();
}

TEST_F(UpdaterActions, RestartHandsTheArgumentVectorToTheHelper)
{
    offer("/upd/Moravel_NEW", "\x7f" "ELF new");
    const QString args = install.filePath("helper-args.txt");
    // The helper is replaced by the script, which records the six arguments the engine hands over.
    engine.fakeHelper = args;
    // A no-op restart handler; OnAppDoClose records that the engine asked the application to
    // close.
    engine.OnAppRestart = [](bool&) {};
    bool closed = false;
    engine.OnAppDoClose = [&] { closed = true; };
    struct Row { const char* name; QString application; bool autoRestart; QString app; QString params; };
    // A blank inside appname must still arrive as one argument. Parameters are passed on as one
    // argument with their quotes intact. With AutoRestart off, the application argument is "null".
    // Without appparam, the parameters argument is a single blank.
    const Row rows[] = {
        {"blank in the path, default parameters", "appname={APP}\\My Moravel", true, install.filePath("My Moravel"), " "},
        {"parameters with a blank", "appname={APP}\\Moravel\nappparam=-a \"b c\"", true, install.filePath("Moravel"), "-a \"b c\""},
        {"no restart", "appname={APP}\\Moravel", false, "null", " "},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        QFile::remove(args);
        closed = false;
        engine.AutoRestart = r.autoRestart;
        engine.statuses.clear();
        offer("/upd/Control.INF", ("[update]\nunconditional=1\n[application]\nappupdate=1\n" + r.application +
                                   "\nappcomps=Moravel_NEW\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/Moravel_NEW") + "\n")
                                      .toStdString() + contentKeys("\x7f" "ELF new"));
        engine.DoUpdate(false);
        EXPECT_TRUE(engine.saw(958));
        EXPECT_TRUE(closed);
        // SkipEmptyParts drops only empty lines, so the blank parameter, written as "[ ]", still
        // counts among the six.
        const QStringList got = waitForFile(args).split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(got.size(), 6) << got.join('|').toStdString();
        EXPECT_EQ(got[0], '[' + QString::number(QCoreApplication::applicationPid()) + ']');
        EXPECT_EQ(got[1], "[X]");
        EXPECT_EQ(got[2], '[' + r.app + ']');
        EXPECT_EQ(got[3], '[' + r.params + ']');
        // The fifth argument is the run's private folder, ending in a slash, where the components
        // were placed.
        EXPECT_TRUE(got[4].endsWith("/]") && got[4].contains("moravel-update-")) << got[4].toStdString();
        EXPECT_EQ(got[5], "[Moravel_NEW]");
        // The INI lies beside the components in the run's private folder, never in the shared one.
        const QString componentFolder = got[4].mid(1, got[4].size() - 2);
        EXPECT_EQ(readFile(componentFolder + "LUPDATE.INI").trimmed(), "[CONFIG]\nLOGFILENAME=LUPDATE.LOG");
        EXPECT_FALSE(QFileInfo::exists(tmp.filePath("LUPDATE.INI")));
        QFile::remove(componentFolder + "LUPDATE.INI");
    }
}

TEST_F(UpdaterActions, TheHelperComesOutOfTheResourceAsAProgram)
{
    // fakeHelper is empty here, so the real helper comes out of the resource.
    ASSERT_TRUE(engine.ExtractUpdater());
    const QString helper = engine.WinTempDir() + "lusetup";
    EXPECT_TRUE(QFileInfo(helper).isExecutable());
    EXPECT_EQ(ExeVersion::readVersionData(helper).FileVersion, "2.0.4.0");
    // Nothing named lusetup_ may remain beside the extracted helper.
    EXPECT_FALSE(QFileInfo::exists(helper + "_"));
}

TEST_F(UpdaterActions, ErrorBoxOnlyWhenTheRunIsNotSilent)
{
    QStringList shown;
    engine.ShowError = [&](const QString& t) { shown << t; };
    // Nothing listens on port 1, so fetching the control file fails at once.
    engine.URL = "https://127.0.0.1:1/upd/Control.INF";
    engine.UpdateUpdate = wuuSilent;
    engine.DoUpdate(false);
    // The silent run reports 976 through DoStatus but never calls ShowError.
    EXPECT_TRUE(engine.saw(976));
    EXPECT_TRUE(shown.isEmpty());
    // The failure is the same; only the prompting mode differs, and now the error box is shown.
    engine.UpdateUpdate = wuuPromptOnce;
    engine.DoUpdate(false);
    EXPECT_FALSE(shown.isEmpty());
}

TEST_F(UpdaterActions, ProgressWindowDuringTheDownload)
{
    engine.ShowDownloadProgress = true;
    control(QString());
    QString label;
    bool visible = false;
    // Inspects the form while the download runs, because it is gone afterwards.
    engine.OnFileProgress = [&](const QString&, qint64, qint64) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TProgressForm*>(w)) {
                visible = f->isVisible();
                label = f->FileLabel->text();
            }
    };
    engine.DoUpdate(false);
    EXPECT_TRUE(visible);
    EXPECT_TRUE(label.startsWith("Downloading : ")) << label.toStdString();
    // topLevelWidgets also lists hidden windows, so this demands that the form is deleted, not
    // just hidden.
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TProgressForm*>(w), nullptr);
}

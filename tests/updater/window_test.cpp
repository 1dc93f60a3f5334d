/*
 * Drives the update window against the local server from UpdaterTest, which serves control files
 * and content. Each test builds a TMoravelWinUpdate1 from the updater binary's path, points its
 * LiveUpdate1 at a URL and calls show(), which starts the check. A Waiter then blocks on
 * checkFinished or threadUpdateFinished, and the test reads the labels Label1, Label2, Label3 and
 * Label5 by object name. Waiters are made before show() because the signal can already fire during
 * it.
 */
#include "support/TestEnv.h"
#include "UpdaterFixture.h"
#include "support/SilentListener.h"

#include "platform/os/ReleaseVersion.h"

#include "updater/TLiveUpdate.h"
#include "updater/TMoravelWinUpdate.h"
#include "updater/tools.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QEventLoop>
#include <QTimer>

namespace {
// Counts a signal's emissions and keeps the first argument, like a spy.
template <typename Obj, typename... Args>
struct Waiter {
    // One entry per emission, holding the first signal argument converted to bool, or true for a
    // signal without arguments.
    std::vector<bool> values;
    QEventLoop loop;
    Waiter(Obj* o, void (Obj::*sig)(Args...))
    {
        // The lambda is tied to the loop as context, so it is dropped when the Waiter goes; each
        // emission also ends a running wait().
        QObject::connect(o, sig, &loop, [this](Args... a) {
            if constexpr (sizeof...(Args) > 0)
                values.push_back(std::get<0>(std::tuple<Args...>(a...)));
            else
                values.push_back(true);
            loop.quit();
        });
    }
    bool wait(int ms)
    {
        // An emission that came before wait() was called counts at once, without running the loop.
        if (!values.empty())
            return true;
        // The timer bounds the wait: if no signal comes within ms, the loop quits and wait()
        // returns false.
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return !values.empty();
    }
    bool first() const { return values.front(); }
};
QString updaterBinary()
{
    // Static, so the build path is looked up once and reused by every test.
    static const QString path = TestEnv::buildFile(QStringLiteral("updater/MoravelLiveUpdate"));
    return path;
}
}

TEST(UpdaterVersionRecord, ReadsTheProgramsOwnRecord)
{
    // The updater binary's own version record must match the build; /bin/sh has none, so
    // GetEXEVersionData throws, while GetFileVersion reports that case as a high half of -1.
    const TEXEVersionData d = GetEXEVersionData(updaterBinary());
    EXPECT_EQ(d.FileVersion, ReleaseVersion::buildFileVersion());
    EXPECT_EQ(d.ProductName, "Moravel");
    EXPECT_EQ(d.InternalName, "MoravelLiveUpdate");
    EXPECT_TRUE(d.LegalTrademarks.isEmpty());
    EXPECT_THROW(GetEXEVersionData(QStringLiteral("/bin/sh")), std::runtime_error);
    const auto v = TLiveUpdate::GetFileVersion(updaterBinary());
    EXPECT_EQ(v, ParseVersionText(ReleaseVersion::buildFileVersion()));
    EXPECT_EQ(TLiveUpdate::GetFileVersion(QStringLiteral("/bin/sh")).high, -1);
}

class UpdaterWindow : public UpdaterTest {};

TEST_F(UpdaterWindow, NoUpdateKeepsTheNewestVersionText)
{
    // Offers exactly the built file version, so nothing is newer and checkFinished carries false.
    offer("/upd/Control.INF", "[update]\nnewversion=" + ReleaseVersion::buildFileVersion().toStdString() + "\nlocalversion=" + updaterBinary().toStdString() + "\n");
    TMoravelWinUpdate1 form(updaterBinary());
    QString formError;
    form.showError = [&](const QString& text) { formError = text; };
    form.LiveUpdate1->URL = server->url("/upd/Control.INF");
    Waiter answered(&form, &TMoravelWinUpdate1::checkFinished);
    form.show();
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_FALSE(answered.first());
    EXPECT_EQ(form.windowTitle(), "Moravel Windows-Client Update");
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.size(), QSize(541, 256));
    // Label5 shows the version read from the binary given to the form.
    EXPECT_EQ(form.findChild<QLabel*>("Label5")->text(), ReleaseVersion::buildFileVersion());
    EXPECT_TRUE(form.findChild<QLabel*>("Label3")->isVisible());
    EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(), "Sie haben bereits die aktuellste Moravel-Windows Client Version installiert.");
    EXPECT_FALSE(form.findChild<QLabel*>("Label1")->isVisible());
    EXPECT_FALSE(form.findChild<QLabel*>("Label2")->isVisible());
    // A screenshot goes to MORAVEL_BINARY_DIR, or to the current directory when that is unset.
    form.grab().save(qEnvironmentVariable("MORAVEL_BINARY_DIR", ".") + "/updater-window.png");
}

TEST_F(UpdaterWindow, UpdateWithoutComponentsShowsBothTextsAndStaysOpen)
{
    QTemporaryDir install;
    const QString file = install.filePath("readme.txt");
    ASSERT_TRUE(writeFile(file, "old"));
    offer("/upd/readme.txt", "new");
    // The offered version adds a further part to the build version, so it counts as newer; the one
    // file entry downloads readme.txt into the temporary install directory, checked against
    // contentKeys("new").
    offer("/upd/Control.INF", ("[update]\nnewversion=" + ReleaseVersion::buildVersion() + ".1\nlocalversion=" + updaterBinary() +
                               "\n[files]\ncount=1\n[file1]\nurl=" + server->url("/upd/readme.txt") +
                               "\ntargetdir=" + install.path() + "\n").toStdString() + contentKeys("new"));
    TMoravelWinUpdate1 form(updaterBinary());
    QString formError;
    form.showError = [&](const QString& text) { formError = text; };
    form.LiveUpdate1->URL = server->url("/upd/Control.INF");
    Waiter answered(&form, &TMoravelWinUpdate1::checkFinished);
    // The check answers first; the update thread finishes later, and only then has the file been
    // replaced.
    Waiter runDone(form.LiveUpdate1, &TLiveUpdate::threadUpdateFinished);
    form.show();
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_TRUE(answered.first());
    EXPECT_TRUE(form.findChild<QLabel*>("Label1")->isVisible());
    EXPECT_TRUE(form.findChild<QLabel*>("Label2")->isVisible());
    EXPECT_FALSE(form.findChild<QLabel*>("Label3")->isVisible());
    ASSERT_TRUE(runDone.wait(10000));
    EXPECT_EQ(readFile(file), "new");
    // An update with only plain files leaves the window open and asks for no restart.
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(form.LiveUpdate1->AppNeedsRestart());
}

// Closing the window while the check waits for a server that took the connection and sends
// nothing ends the check at once: the window goes without waiting for the transfer's bound.
TEST_F(UpdaterWindow, ClosingTheWindowEndsACheckThatWaitsForAServerThatSendsNothing)
{
    SilentListener silent;
    // Declared outside the block, so the time measured runs from close() through the form's
    // destruction at the closing brace.
    QElapsedTimer gone;
    {
        TMoravelWinUpdate1 form(updaterBinary());
        form.LiveUpdate1->URL = QStringLiteral("https://%1/update/x.INF").arg(silent.host());
        form.show();
        QElapsedTimer waited;
        waited.start();
        // Events are pumped in 20 ms steps for up to 10 s until the listener has taken the
        // connection, so the check is surely waiting on it.
        while (silent.accepted() == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_GE(silent.accepted(), 1);
        form.close();
        EXPECT_TRUE(form.LiveUpdate1->TerminateRequested());
        gone.start();
    }
    // The destructor must not wait for the stalled transfer to run out.
    EXPECT_LT(gone.elapsed(), 5000);
}

TEST_F(UpdaterWindow, NoConnectionOrNoVersionRecord)
{
    TMoravelWinUpdate1 form(updaterBinary());
    QString formError;
    form.showError = [&](const QString& text) { formError = text; };
    // Loopback port 1, where no listener is expected, so the connection fails and the unreachable
    // text is shown without a form error.
    form.LiveUpdate1->URL = QStringLiteral("https://127.0.0.1:1/update/x.INF");
    Waiter answered(&form, &TMoravelWinUpdate1::checkFinished);
    form.show();
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_FALSE(answered.first());
    EXPECT_TRUE(form.findChild<QLabel*>("Label3")->isVisible());
    EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(), "Der Update-Server konnte nicht erreicht werden.");
    EXPECT_TRUE(formError.isEmpty()) << formError.toStdString();

    // /bin/sh has no version record: show() reports the error at once, no check runs, so
    // checkFinished never comes and Label5 keeps its design-time text.
    TMoravelWinUpdate1 plain(QStringLiteral("/bin/sh"));
    QString error;
    plain.showError = [&](const QString& text) { error = text; };
    Waiter none(&plain, &TMoravelWinUpdate1::checkFinished);
    plain.show();
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(none.wait(300));
    EXPECT_EQ(plain.findChild<QLabel*>("Label5")->text(), "Label5");
}

// A check that could not look says so: while it runs the window says that it looks, and a check
// that got no control file (a server that takes the connection and never answers, too) or one it
// refused never says that the newest version is installed; that text stays for a check that
// found nothing newer.
TEST_F(UpdaterWindow, AFailedCheckSaysSoAndNotThatTheNewestVersionIsInstalled)
{
    const DefaultTimeout bound(500);
    SilentListener silent;
    // Put without offer, so no signature sits beside it and the check refuses it.
    server->put("/upd/Unsigned.INF", "[update]\nunconditional=1\n"); // no signature beside it
    offer("/upd/Newest.INF", "[update]\nnewversion=" + ReleaseVersion::buildFileVersion().toStdString() + "\nlocalversion=" + updaterBinary().toStdString() + "\n");
    const QString newest = QStringLiteral("Sie haben bereits die aktuellste Moravel-Windows Client Version installiert.");
    struct Row { const char* name; QString url; QString text; };
    const Row rows[] = {
        {"a server that never answers", QStringLiteral("https://%1/update/x.INF").arg(silent.host()), "Der Update-Server konnte nicht erreicht werden."},
        {"a control file that is refused", server->url("/upd/Unsigned.INF"), "Die Update-Angaben des Servers wurden abgelehnt."},
        {"nothing newer", server->url("/upd/Newest.INF"), newest},
    };
    // Each row gets a fresh form and Waiter, so rows share nothing but the server and the
    // listener.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        TMoravelWinUpdate1 form(updaterBinary());
        form.LiveUpdate1->URL = r.url;
        Waiter answered(&form, &TMoravelWinUpdate1::checkFinished);
        form.show();
        QLabel* label = form.findChild<QLabel*>("Label3");
        // The check may already have answered during show(); the searching text is checked only
        // while it is still running.
        if (answered.values.empty()) {
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->text(), "Es wird nach einer neueren Version gesucht ...");
        }
        ASSERT_TRUE(answered.wait(60000));
        EXPECT_FALSE(answered.first());
        EXPECT_TRUE(label->isVisible());
        EXPECT_EQ(label->text(), r.text);
        EXPECT_FALSE(form.findChild<QLabel*>("Label1")->isVisible());
        // The whole text fits its label.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
    }
    // The first row must really have reached the silent listener, not failed before connecting.
    EXPECT_GE(silent.accepted(), 1);
}

// A check that ends in an error (here: an FTP update without a host) says that the server could
// not be reached and writes the error to the update log, whatever the log setting.
TEST_F(UpdaterWindow, ACheckThatEndsInAnErrorWritesItToTheLog)
{
    const QString log = tmp.filePath("update.log");
    TMoravelWinUpdate1 form(updaterBinary());
    // An FTP update with an empty host fails at once; Logging is off to show the error is logged
    // anyway.
    form.LiveUpdate1->UpdateType = ftpUpdate;
    form.LiveUpdate1->Host.clear();
    form.LiveUpdate1->Logging = false;
    form.LiveUpdate1->LogFileName = log;
    Waiter answered(&form, &TMoravelWinUpdate1::checkFinished);
    form.show();
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_FALSE(answered.first());
    EXPECT_EQ(form.findChild<QLabel*>("Label3")->text(), "Der Update-Server konnte nicht erreicht werden.");
    EXPECT_TRUE(readFile(log).contains("Update check failed: No host specified")) << readFile(log).toStdString();
}

/*
 * Tests of the main window at start and in its settings, areas, caption, closing, texts, screen
 * fit and planner button. The fixture opens the local store's modules for each test, makes windows
 * through makeWindow and closes a still living window in TearDown before the store goes.
 * speichereLogin writes a login that the next window finds, so that window starts logged in. Tests
 * that use it also end the cloud threads, wait for them and reset the install settings before they
 * finish.
 */
#include "support/LocalStoreFixture.h"
#include "support/TestEnv.h"

#include "ScreenRun.h"
#include "platform/core/GermanQtTexts.h"
#include "desktop/TWindowsForm.h"
#include "desktop/TZerEditor.h"
#include "sync/TDatenAusCloudThread.h"
#include "planner/TdmPlanner.h"
#include "platform/core/InstallSettings.h"
#include "platform/os/PasswordProtection.h"

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

// The last window is held in a QPointer, so a window that has already freed itself reads as null
// and TearDown leaves it alone.
class MainWindowTest : public LocalStoreFixture {
protected:
    void SetUp() override
    {
        LocalStoreFixture::SetUp();
        openModules();
        // An ASSERT in SetUp stops the test before its body runs, so no test works on a store that
        // did not open.
        ASSERT_TRUE(sqlite->isReady());
    }
    void TearDown() override
    {
        // The window is closed before the base TearDown so that its closing sequence still finds
        // the store open; processEvents lets the close's queued work run first.
        if (window) {
            window->close();
            QApplication::processEvents();
        }
        LocalStoreFixture::TearDown();
    }
    TWindowsForm* makeWindow()
    {
        // Each call overwrites window, so only the last window is closed in TearDown; loops that
        // make several windows close each one before making the next.
        window = new TWindowsForm();
        window->show();
        QApplication::processEvents();
        return window;
    }
    // A login the window finds on the device, its user a person with planning level 3; no server.
    void speichereLogin()
    {
        IniFile ini;
        ini.setValue("Remote", "Host", "127.0.0.1:1");
        InstallSettings::setForTesting(ini);
        // The same tenant, user and password go into the stored login, the Moravel_User row and
        // the internal settings; Mandant 7 and BER_ID 1 tie the user to the group row with
        // planning level 3, and USR_UserBO 11 matches User_LPE_ID.
        tdm->LoginDatenSpeichern(4711, "geheim", "ABC", "pw", "Muster AG", "Daniel Muster", 7);
        execUi(QString("INSERT INTO Moravel_User (Mandant_ID, USR_UserID, USR_UserName, USR_Kurz, USR_UserPW, USR_BER_ID, "
                       "USR_UserBO, FlagGeloescht) VALUES (7, 1, 'Daniel Muster', 'ABC', '%1', 1, 11, 0)")
                   .arg(*PasswordProtection::forCurrentUser().protect("pw")));
        execUi("INSERT INTO Moravel_Gruppen (Mandant_ID, BER_ID, BER_Planung) VALUES (7, 1, 3)");
        for (const auto& [key, value] : {std::pair{"Firma_PIN", "4711"}, {"Firma_Kennwort", "geheim"}, {"User_Kurz", "ABC"},
                                         {"User_Kennwort", "pw"}, {"Firma_Name", "Muster AG"}, {"User_Name", "Daniel Muster"}})
            tdm->InternalSchreibeTXT(key, value);
        tdm->InternalSchreibeINT("User_LPE_ID", 11);
    }
    QPointer<TWindowsForm> window;
};

TEST_F(MainWindowTest, StartWithoutStoredLoginShowsTheUserArea)
{
    auto* w = makeWindow();
    EXPECT_EQ(w->windowTitle(), "Moravel");
    QApplication::processEvents(); // the icon comes right after the first paint
    EXPECT_FALSE(w->windowIcon().isNull());
    EXPECT_EQ(w->AktuellerBereich(), 3);
    EXPECT_TRUE(w->findChild<QWidget*>("Layout_User")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("Layout_User")->isEnabled());
    for (const char* hidden : {"Layout_Allgemein", "Layout_TeamZER",
                               "Layout_TeamUebersichtFuer", "Image_Synch", "Label_SyncFortschritt", "Zeit_Panel",
                               "Button_Planner", "Layout_Terminal"})
        EXPECT_FALSE(w->findChild<QWidget*>(hidden)->isVisible()) << hidden;
    // The editors that this start keeps hidden are not even made before they are needed.
    EXPECT_EQ(w->ZerEditor.made(), nullptr);
    EXPECT_EQ(w->Layout_Praesenzzeit.made(), nullptr);
    EXPECT_EQ(w->findChild<QWidget*>("Layout_Praesenzzeit"), nullptr);
    EXPECT_EQ(w->findChild<QLabel*>("LabelVersion")->text(), " V 1.52.0");
    EXPECT_EQ(w->findChild<QPushButton*>("Button1")->text(), "Benutzerdaten");
    EXPECT_TRUE(w->findChild<QWidget*>("btn_Testdaten")->isVisible());
    EXPECT_FALSE(w->bAngemeldet);
    // Start-up settings.
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_Typ", 0), 4);
    EXPECT_EQ(tdm->InternalLeseINT("ScanLetztesObjekt_ID", 0), -1);
    EXPECT_EQ(tdm->InternalLeseINT("BilderVerkleinern", 0), 1);
    EXPECT_TRUE(w->findChild<QCheckBox*>("Switch_Kalenderansicht")->isChecked());
    EXPECT_EQ(w->findChild<QLineEdit*>("Edit_AuswahlAnzahl")->text(), "200");
    EXPECT_EQ(w->findChild<QLineEdit*>("Edit_TerminalTimeout")->text(), "10");
    EXPECT_FALSE(w->findChild<QLineEdit*>("Edit_TerminalTimeout")->isEnabled());
    w->grab().save(TestEnv::binaryDir() + "/mainwindow_start.png");
}

TEST_F(MainWindowTest, ServerHintFollowsTheServerVersion)
{
    // Among 0, 20 and 21, only version 20 shows the hint; a window is made and closed for each
    // version.
    for (const auto& [version, shown] : {std::pair{0, false}, std::pair{20, true}, std::pair{21, false}}) {
        tdm->InternalSchreibeINT("ServerVersion", version);
        auto* w = makeWindow();
        EXPECT_EQ(w->findChild<QWidget*>("LabelInfoServerupdate")->isVisible(), shown) << version;
        w->close();
        QApplication::processEvents();
    }
}

TEST_F(MainWindowTest, SettingsSwitchesWriteTheirSettingsAtOnce)
{
    tdm->InternalSchreibeBool("AuswahlSortDESC", true);
    auto* w = makeWindow();
    EXPECT_TRUE(w->findChild<QCheckBox*>("Switch_AuswahlSortDESC")->isChecked());
    // A switch that changes nothing at once says when it takes effect.
    const QString naechsterStart = "Wirkt ab dem nächsten Programmstart.";
    struct Case { const char* control; const char* setting; QString hint; };
    // Each click must flip the stored setting: it is read with the box's old state as default, so
    // a setting that was never written reads as unchanged and fails.
    for (const Case& c : {Case{"Switch_Vordergrund", "ImmerVordergrund", naechsterStart},
                          Case{"Switch_Vollbild", "ImmerVollbild", naechsterStart},
                          Case{"Switch_Terminal", "TerminalAktiv", "Der Terminalmodus beginnt beim nächsten Programmstart."},
                          Case{"Switch_AuswahlSortNr", "AuswahlSortNr", ""}, Case{"Switch_Kalenderansicht", "Kalenderansicht", ""}}) {
        auto* box = w->findChild<QCheckBox*>(c.control);
        const bool before = box->isChecked();
        box->click();
        EXPECT_EQ(tdm->InternalLeseBool(c.setting, before), !before) << c.setting;
        EXPECT_EQ(box->toolTip(), c.hint) << c.control;
    }
    // Disabled at start, the timeout field is enabled once Switch_Terminal has been switched on in
    // the loop above.
    EXPECT_TRUE(w->findChild<QLineEdit*>("Edit_TerminalTimeout")->isEnabled());
    w->findChild<QCheckBox*>("Switch_bildverkleinern")->click();
    EXPECT_EQ(tdm->InternalLeseINT("BilderVerkleinern", -1), 0);

    auto* anzahl = w->findChild<QLineEdit*>("Edit_AuswahlAnzahl");
    // Text that is no number stores 200, the count the field showed at start; "50" is stored as
    // 50.
    for (const auto& [text, stored] : {std::pair{"50", 50}, std::pair{"viele", 200}}) {
        anzahl->setText(text);
        emit anzahl->editingFinished();
        EXPECT_EQ(tdm->InternalLeseINT("AuswahlAnzahl", -1), stored);
    }
    auto* timeout = w->findChild<QLineEdit*>("Edit_TerminalTimeout");
    // Likewise an unreadable timeout keeps 10, the start value.
    timeout->setText("x");
    emit timeout->editingFinished();
    EXPECT_EQ(tdm->InternalLeseINT("TerminalTimeOut", -1), 10);
}

// With nobody logged in no person could sign in on the lock screen (no tenant): the login form
// shows instead.
TEST_F(MainWindowTest, TerminalSettingShowsTheLockScreenOnShowWhileALoginHolds)
{
    tdm->InternalSchreibeBool("TerminalAktiv", true);
    // The run without a login comes first, because the login that speichereLogin writes stays on
    // the device for the later run.
    for (const bool gespeichert : {false, true}) {
        SCOPED_TRACE(gespeichert ? "stored login" : "no login");
        if (gespeichert)
            speichereLogin();
        auto* w = makeWindow();
        EXPECT_EQ(w->bAngemeldet, gespeichert);
        EXPECT_EQ(w->findChild<QWidget*>("Layout_Terminal")->isVisible(), gespeichert);
        EXPECT_EQ(w->AktuellerBereich() == 3, !gespeichert);
        EXPECT_TRUE(w->findChild<QCheckBox*>("Switch_Terminal")->isChecked());
        EXPECT_EQ(w->geometry().x(), 10);
        w->close();
        QApplication::processEvents();
    }
    // A stored login lets the window start cloud threads; they are ended and awaited before the
    // install settings are reset.
    TDatenAusCloudThread::BeendeAlleThreads();
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
    InstallSettings::setForTesting(IniFile());
}

TEST_F(MainWindowTest, CaptionMessagesDoNotCutEachOtherShort)
{
    auto* w = makeWindow();
    // Timeline: "eins" at 0 ms lasts until 2000; "zwei" at 500 lasts until 2500; at 2100 the first
    // reset has passed without touching "zwei", and at 2500 the second reset restores the bare
    // title.
    w->TaskZeigeTextInAppTitel("eins", 2000);
    scheduler->advance(500);
    EXPECT_EQ(w->windowTitle(), "Moravel ( eins )");
    w->TaskZeigeTextInAppTitel("zwei", 2000);
    scheduler->advance(1600); // the first reset finds the second text and leaves it
    EXPECT_EQ(w->windowTitle(), "Moravel ( zwei )");
    scheduler->advance(400);
    EXPECT_EQ(w->windowTitle(), "Moravel");
}

TEST_F(MainWindowTest, AreasShowTheirLayouts)
{
    auto* w = makeWindow();
    struct Case { int area; const char* shown; };
    for (const Case& c : {Case{0, "Layout_Allgemein"}, Case{1, "Layout_Praesenzzeit"}, Case{2, "Layout_Erfassung"}, Case{3, "Layout_User"}}) {
        // Shown with false the area is visible but disabled; only the later call with true enables
        // area 2.
        w->ZeigeBereich(c.area, false);
        for (const char* l : {"Layout_Allgemein", "Layout_Praesenzzeit", "Layout_Erfassung", "Layout_User"}) {
            // The editors are made when their areas are first shown: until then they show nothing.
            const QWidget* layout = w->findChild<QWidget*>(l);
            // findChild may return null for an editor not yet made, which counts as not visible.
            EXPECT_EQ(layout && layout->isVisible(), QString(l) == c.shown) << c.area << l;
        }
        EXPECT_FALSE(w->findChild<QWidget*>(c.shown)->isEnabled());
    }
    w->ZeigeBereich(2, true);
    EXPECT_TRUE(w->findChild<QWidget*>("Button_Fertig")->isVisible());
    EXPECT_TRUE(w->findChild<QLabel*>("Label_AnzahlDatum")->text().startsWith("Anzahl eingeben: "));
    EXPECT_TRUE(w->findChild<QLabel*>("Label_DatumEingabe")->text().startsWith("Datum: "));
    EXPECT_FALSE(w->findChild<QWidget*>("Button_EditZeitTotal")->isHidden());
    EXPECT_TRUE(w->findChild<QWidget*>("TimeEdit_von")->isEnabled());
    EXPECT_TRUE(w->findChild<QWidget*>("Edit_ZeitTotal")->isHidden());
}

TEST_F(MainWindowTest, ClosingStopsTheThreadAndFreesTheCalendarView)
{
    auto* w = makeWindow();
    auto thread = std::make_shared<SyncThreadState>();
    tdm->FDatenAusCloudThread = thread;
    QPointer<QObject> kalender = new QObject();
    tdm->FKalenderAnsicht = kalender;
    w->close();
    QApplication::processEvents();
    EXPECT_TRUE(thread->Terminated());
    EXPECT_EQ(tdm->FDatenAusCloudThread, nullptr);
    EXPECT_EQ(tdm->FKalenderAnsicht, nullptr);
    EXPECT_TRUE(kalender.isNull());
}

}

// Qt's own texts (standard buttons, the context menu of a text field) are German like the rest.
TEST_F(MainWindowTest, QtsOwnTextsAreGerman)
{
    // If the German translations cannot be installed, the text checks below would only compare
    // English texts, so the test stops here.
    ASSERT_TRUE(installGermanQtTexts());
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), "&Ja");
    EXPECT_EQ(box.button(QMessageBox::No)->text(), "&Nein");
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), "Abbrechen");
    QLineEdit feld;
    std::unique_ptr<QMenu> menu(feld.createStandardContextMenu());
    QStringList texte;
    for (QAction* a : menu->actions())
        texte << a->text().section(QLatin1Char('\t'), 0, 0); // without the shortcut
    EXPECT_TRUE(texte.contains("&Rückgängig")) << texte.join(" | ").toStdString();
    EXPECT_TRUE(texte.contains("Alles auswählen")) << texte.join(" | ").toStdString();
}

// The window keeps to the screen's available size in every area. The screen of the offscreen
// platform is fixed when the program starts, so the test runs itself again, once per screen size,
// with a platform configuration of that size; the run inside checks the window and saves a
// screenshot of each area under the build folder.
TEST_F(MainWindowTest, KeepsToTheScreenInEveryAreaAt1366x768And1920x1080)
{
    // The outer run gets an empty string, starts this test again once per size and returns; each
    // inner run gets its size as "WxH", checked against the screen's available geometry below.
    const QString inside = ScreenRun::inside();
    if (inside.isEmpty()) {
        ScreenRun::runAt("MainWindowTest.KeepsToTheScreenInEveryAreaAt1366x768And1920x1080", {QSize(1366, 768), QSize(1920, 1080)});
        return;
    }

    auto* w = makeWindow();
    const QRect avail = w->screen()->availableGeometry();
    ASSERT_EQ(QStringLiteral("%1x%2").arg(avail.width()).arg(avail.height()), inside);
    auto fits = [&](const char* what) {
        // Events are run first so the window's pending layout and resize have reached its frame
        // geometry.
        QApplication::processEvents();
        const QRect frame = w->frameGeometry();
        EXPECT_TRUE(avail.contains(frame)) << what << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                           << frame.height();
        // The bottom bar with "Benutzerdaten" stays on the screen.
        QWidget* bottom = w->findChild<QWidget*>("ToolBar_unten");
        EXPECT_TRUE(bottom->isVisible()) << what;
        // The bottom bar is checked separately, in global coordinates, since a frame inside the
        // screen could still hide the bar under its own contents.
        EXPECT_TRUE(avail.contains(QRect(bottom->mapToGlobal(QPoint(0, 0)), bottom->size()))) << what;
        w->grab().save(TestEnv::binaryDir() + QStringLiteral("/mainwindow-%1-%2.png").arg(inside, QLatin1String(what)));
    };
    fits("start");
    w->findChild<QPushButton*>("Button1")->click();
    fits("benutzerdaten");
    for (const int area : {0, 1, 2, 3}) {
        w->ZeigeBereich(area, true);
        fits(QStringLiteral("bereich%1").arg(area).toLatin1().constData());
    }
    // A window the user made as large as the screen stays within it when the area changes.
    w->resize(avail.size());
    w->ZeigeBereich(3, true);
    fits("gross");
    // And it shrinks again when the user makes it smaller.
    w->resize(700, 500);
    QApplication::processEvents();
    // A one pixel allowance over the requested 700x500 size.
    EXPECT_LE(w->height(), 500 + 1);
    EXPECT_LE(w->width(), 700 + 1);
    fits("klein");
}

TEST_F(MainWindowTest, ASecondPlanungClickBringsTheOpenPlannerToTheFront)
{
    // The planner module exists before the window and is freed only after the window has closed.
    auto planer = std::make_unique<TdmPlanner>(*tdm);
    speichereLogin();
    auto* w = makeWindow();
    ASSERT_TRUE(w->bAngemeldet);
    w->BeendeCloudThread();
    w->Button_PlannerClick();
    QApplication::processEvents();
    auto* planner = w->findChild<QWidget*>("FormPlanner");
    ASSERT_TRUE(planner);
    ASSERT_TRUE(planner->isVisible());
    // The main window comes to the front; the planner stays open behind it.
    w->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), w);
    w->Button_PlannerClick();
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), planner);
    // The second click brings the existing planner forward instead of making another FormPlanner.
    EXPECT_EQ(w->findChildren<QWidget*>("FormPlanner").size(), 1);
    w->close();
    QApplication::processEvents();
    planer.reset();
    TDatenAusCloudThread::BeendeAlleThreads();
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
    InstallSettings::setForTesting(IniFile());
}

// The main window's handlers at their edges: a click that arrives while the first is still handled,
// a database error inside a handler, reports and signals that reach the window while it closes.

#include "EditorShows.h"
#include "MainWindowFixture.h"

#include "desktop/CloseOnSignal.h"

#include <QMetaObject>
#include <csignal>

namespace {

// Runs the window's events until it has freed itself (bounded: a window that does not close
// fails the test instead of hanging it).
bool closesWithin(QPointer<TWindowsForm>& w, int runden = 200)
{
    for (int i = 0; i < runden && w; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return !w;
}

struct Bericht {
    const char* name;
    TSyncStatus status;
};

} // namespace

TEST_F(MainWindowEditor, AReportPostedJustBeforeTheCloseStartsNoThread)
{
    for (const Bericht b : {Bericht{"SyncUpdatesVorhanden", TSyncStatus::SyncUpdatesVorhanden},
                            Bericht{"SyncRestart", TSyncStatus::SyncRestart},
                            Bericht{"SyncUpdateFertig", TSyncStatus::SyncUpdateFertig}}) {
        SCOPED_TRACE(b.name);
        openMain();
        ASSERT_TRUE(main->bAngemeldet);
        TWindowsForm* w = main;
        QMetaObject::invokeMethod(w, [w, status = b.status] { w->SyncEreignis(status, 0); }, Qt::QueuedConnection);
        // ... and the analysis upload's end, which starts a check.
        QMetaObject::invokeMethod(w, [w] { w->ZeigeUploadFortschritt(3, QString(), 0); }, Qt::QueuedConnection);
        main->close();
        EXPECT_FALSE(syncThreadRuns());
        EXPECT_TRUE(closesWithin(main));
        EXPECT_FALSE(syncThreadRuns());
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
    }
}

TEST_F(MainWindowEditor, TerminationSignalsCloseTheWindowLikeItsCloseButton)
{
    for (const int signal : CloseOnSignal::Signale) {
        SCOPED_TRACE(signal);
        openMain();
        ASSERT_TRUE(syncThreadRuns());
        auto schliessen = std::make_unique<CloseOnSignal>(main.data());
        ASSERT_EQ(std::raise(signal), 0);
        EXPECT_TRUE(closesWithin(main)) << "the signal did not close the window";
        // The closing sequence ran: the thread was told to end and forgotten.
        EXPECT_FALSE(syncThreadRuns());
        schliessen.reset();
        EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
    }
}

// The program turns the signals into a close from its first moment on, while it opens its local
// file and builds its window: a signal that arrives before the window exists (no event loop runs
// then) is kept and closes the window once it is handed over, instead of being dropped with the
// first handler or meeting no handler at all between the two.
TEST_F(MainWindowEditor, ATerminationSignalBeforeTheWindowExistsClosesItOnceItIsShown)
{
    CloseOnSignal schliessen(nullptr);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    openMain();
    ASSERT_TRUE(syncThreadRuns());
    schliessen.setWindow(main.data());
    EXPECT_TRUE(closesWithin(main)) << "the signal that came before the window did not close it";
    EXPECT_FALSE(syncThreadRuns());
    EXPECT_TRUE(TDatenAusCloudThread::WarteAufAlleThreads(10000));
}

TEST_F(MainWindowEditor, ASecondClickQueuedDuringTheFirstOnANewRowCreatesOneRecord)
{
    struct Fall {
        const char* zeile;
        const char* zaehlung;
    };
    for (const Fall f : {Fall{"ZPZNEU", "select count(*) from Z_PRAESENZZEIT"}, Fall{"ZERNEU", "select count(*) from Z_ERFASSUNG"}}) {
        SCOPED_TRACE(f.zeile);
        openMain();
        const int vorher = scalarUi(f.zaehlung).toInt();
        const int row = rowOfKind(f.zeile);
        ASSERT_GE(row, 0);
        // The user clicks again while the window still handles the first click.
        QWidget* vp = frame->ListView_Uebersicht->viewport();
        const QPointF at(frame->ListView_Uebersicht->rowRect(row).center());
        const QPointF global(vp->mapToGlobal(at));
        QCoreApplication::postEvent(vp, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
        QCoreApplication::postEvent(vp, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        clickRow(row);
        QApplication::processEvents();
        EXPECT_EQ(scalarUi(f.zaehlung).toInt(), vorher + 1);
        main->close();
        ASSERT_TRUE(closesWithin(main));
    }
}

// A delete the file refuses says so with the file's reason and changes nothing.
TEST_F(MainWindowEditor, ADeleteThatTheFileRefusesIsShownWithItsReasonAndChangesNothing)
{
    const struct {
        const char* name;
        const char* vorher;    // what makes the file refuse
        const char* nachher;   // what undoes it
        const char* meldung;
    } faelle[] = {
        {"the entry's team group cannot be read", "ALTER TABLE Moravel_Team RENAME TO Moravel_Team_weg",
         "ALTER TABLE Moravel_Team_weg RENAME TO Moravel_Team", "Der Eintrag konnte nicht gelöscht werden: Die lokale Datenbank hat die Anweisung nicht ausgeführt"},
        {"the entry refuses its delete",
         "CREATE TRIGGER nein BEFORE UPDATE OF geloescht ON Z_ERFASSUNG BEGIN SELECT RAISE(ABORT, 'gesperrt'); END",
         "DROP TRIGGER nein", "Der Eintrag konnte nicht gelöscht werden: gesperrt"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        execUi("DELETE FROM Z_ERFASSUNG");
        const int id = runningEntry(8, 0);
        openMain();
        clickRow(rowOf(id));
        click(editor->Button_LoescheZER);   // "Bearbeiten"
        const auto vorher = zer(id);
        execUi(f.vorher);
        dialogs->messages.clear();
        dialogs->questions.clear();
        dialogs->scriptAnswer(true);
        click(editor->Button_LoescheZER);   // "Löschen"
        execUi(f.nachher);
        ASSERT_EQ(dialogs->questions.size(), 1);
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.first(), f.meldung);
        EXPECT_EQ(zer(id)["geloescht"], "0");
        EXPECT_EQ(zer(id)["ZER_MUTDAT"], vorher["ZER_MUTDAT"]);
        EXPECT_TRUE(editor->isEnabled());
        main->close();
        ASSERT_TRUE(closesWithin(main));
    }
}

TEST_F(MainWindowEditor, TheEditorShowsTheRowItsStoresWrite)
{
    // Another tenant on this device holds an entry with the same MobileID, and so does a row of
    // another person that came down with this tenant's records.
    const int id = runningEntry(8, 0);
    execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Bezeichnung)"
                   " VALUES (3, %1, %1, 11, '2024-05-06 00:00:00.000', '1899-12-30 10:00:00.000', 'Fremder Mandant')")
               .arg(id));
    execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Bezeichnung)"
                   " VALUES (%1, 1, %2, 77, '2024-05-06 00:00:00.000', '1899-12-30 11:00:00.000', 'Fremde Person')")
               .arg(Mandant)
               .arg(id));
    openMain();
    clickRow(rowOf(id));
    EXPECT_EQ(editor->FEditZER_ID, id);
    EXPECT_EQ(editor->TimeEdit_von->text(), "08:00");
}

TEST_F(MainWindowEditor, AnEntryTheDownloadReKeysWhileItIsOpenIsStillStoppedAndSavedAndOnlyIt)
{
    const int id = runningEntry(8, 0);
    setNow(16, 7);
    openMain();
    clickRow(rowOf(id));
    ASSERT_EQ(editor->FEditZER_ID, id);
    // Meanwhile the download gives the entry its server id, and a row of another person that
    // still carries the same MobileID as its id comes down beside it.
    execUi(QString("UPDATE Z_ERFASSUNG SET ZER_ID = 9001, Owner = 0, CloudStatus = 2 WHERE ZER_ID = %1").arg(id));
    execUi(QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_ZKA, ZER_ERFDAT,"
                   " BisIstNULL, komplett, CloudStatus) VALUES (%1, %2, %2, 77, '2024-05-06 00:00:00.000',"
                   " '1899-12-30 07:00:00.000', '100', '2024-05-06 07:00:00.000', 1, 1, 2)")
               .arg(Mandant)
               .arg(id));
    const auto fremd = scalarUi(QString("SELECT quote(ZER_Bis) || ZER_Std100 || gesperrt || komplett || Owner || quote(ZER_MUTDAT) FROM Z_ERFASSUNG"
                                        " WHERE ZER_LPE = 77 AND ZER_ID = %1").arg(id));
    click(editor->Button_LoescheZER);   // "Bearbeiten"
    click(editor->cbStopZER);
    editor->Zeit_Panel->confirm();
    QApplication::processEvents();
    EXPECT_EQ(scalarUi("SELECT gesperrt || Owner FROM Z_ERFASSUNG WHERE ZER_ID = 9001"), "11");
    click(main->Button_Fertig);   // "Speichern"
    EXPECT_EQ(scalarUi("SELECT ZER_Std100 || '|' || gesperrt || komplett || Owner || CloudStatus FROM Z_ERFASSUNG WHERE ZER_ID = 9001"),
              "8.0|0010");
    EXPECT_EQ(scalarUi(QString("SELECT quote(ZER_Bis) || ZER_Std100 || gesperrt || komplett || Owner || quote(ZER_MUTDAT) FROM Z_ERFASSUNG"
                               " WHERE ZER_LPE = 77 AND ZER_ID = %1").arg(id)),
              fremd);
}

// With the disk full a starter row makes no record and says why; once there is room again the
// same click makes it. Nothing the user had is lost meanwhile.
TEST_F(MainWindowEditor, AStarterRowOnAFullDiskSaysSoAndWorksOnceThereIsRoom)
{
    const int id = runningEntry(8, 0);
    const auto klein = aufKleinePlatte();
    if (!klein->available())
        GTEST_SKIP() << klein->reason().toStdString();
    SmallDisk& disk = *klein;
    const auto eintrag = zer(id);
    for (const char* kind : {"ZPZNEU", "ZERNEU"}) {
        SCOPED_TRACE(kind);
        openMain();
        const QString zaehlung = QString(kind) == "ZPZNEU" ? "select count(*) from Z_PRAESENZZEIT" : "select count(*) from Z_ERFASSUNG";
        const int vorher = scalarUi(zaehlung).toInt();
        disk.fill();
        dialogs->messages.clear();
        clickRow(rowOfKind(kind));
        ASSERT_EQ(dialogs->messages.size(), 1);
        EXPECT_EQ(dialogs->messages.front(), Tdm::SpeicherVollText());
        disk.free();
        EXPECT_EQ(scalarUi(zaehlung).toInt(), vorher);
        EXPECT_EQ(zer(id), eintrag);
        dialogs->messages.clear();
        clickRow(rowOfKind(kind));
        EXPECT_TRUE(dialogs->messages.isEmpty()) << dialogs->messages.join("\n").toStdString();
        EXPECT_EQ(scalarUi(zaehlung).toInt(), vorher + 1);
        main->close();
        ASSERT_TRUE(closesWithin(main));
    }
    closeModules(); // before the small file system goes
}

// The synchronisation's report of a full disk stands in the top bar until a step goes through.
TEST_F(MainWindowEditor, TheTopBarSaysWhileTheSynchronisationWaitsForSpace)
{
    openMain();
    const QString vorher = main->Label_TopInfo->text();
    main->SyncEreignis(TSyncStatus::SyncSpeicherVoll, 1);
    EXPECT_EQ(main->Label_TopInfo->text(), TWindowsForm::SpeicherVollSyncText());
    main->SyncEreignis(TSyncStatus::SyncSpeicherVoll, 1);
    main->SyncEreignis(TSyncStatus::SyncSpeicherVoll, 0);
    EXPECT_EQ(main->Label_TopInfo->text(), vorher);
    EXPECT_TRUE(dialogs->messages.isEmpty());
}

// A download's report that arrives while an overview click is handled rebuilds the list under the
// click: the click still acts on the row the user clicked, found again by its record (a starter
// row by its kind), and on nothing when that row is gone. Afterwards the list shows the file.
TEST_F(MainWindowEditor, AReportInsideAnOverviewClickLeavesTheClickOnItsRow)
{
    const QString tag = "'2024-05-06 00:00:00.000'";
    const QString ausgang = QString("INSERT INTO Z_PRAESENZZEIT (Mandant_ID, ZPZ_ID, MobileID, ZPZ_LPE_ID, ZPZ_Datum, ZPZ_Von, ZPZ_Bis,"
                                    " ZPZ_Std100, BisIstNULL, komplett, Owner, CloudStatus, ZPZ_ERFDAT) VALUES (%1, 900, -21600000, %2, %3,"
                                    " '1899-12-30 06:00:00.000', %4, %5, %6, 0, 0, 2, '2024-05-06 06:00:00.000')")
                                .arg(Mandant)
                                .arg(Person)
                                .arg(tag);
    const struct {
        const char* name;
        const char* zeile;   // the row clicked: its kind, or "ZER" for the running entry
        QString download;    // what the download wrote before its report
        int zpzDanach;       // attendance records afterwards
        int zpzLaufend;      // of them running
        bool eintragOffen;   // the clicked entry is in the editor afterwards
        bool imBericht = false;  // the click arrives inside a report (a progress report's events)
    } faelle[] = {
        {"a new attendance while an ended one comes down before it", "ZPZNEU",
         ausgang.arg("'1899-12-30 07:00:00.000'").arg(1.0).arg(0), 2, 1, false},
        {"a new attendance while a running one comes down", "ZPZNEU", ausgang.arg("NULL").arg(0).arg(1), 1, 1, false},
        {"an entry while an earlier one comes down before it", "ZER",
         QString("INSERT INTO Z_ERFASSUNG (Mandant_ID, ZER_ID, MobileID, ZER_LPE, ZER_Datum, ZER_Von, ZER_Bis, ZER_Std100, ZER_Type,"
                 " ZER_ZKA, BisIstNULL, komplett, Owner, CloudStatus, ZER_ERFDAT) VALUES (%1, 901, -25200000, %2, %3,"
                 " '1899-12-30 07:00:00.000', '1899-12-30 07:30:00.000', 0.5, 1, '100', 0, 0, 0, 2, '2024-05-06 07:00:00.000')")
             .arg(Mandant)
             .arg(Person)
             .arg(tag),
         0, 0, true},
        {"an entry the download deleted", "ZER", "UPDATE Z_ERFASSUNG SET geloescht = 1 WHERE ZER_ZKA = '100'", 0, 0, false},
        {"a new attendance clicked inside a progress report after an ended one came down", "ZPZNEU",
         ausgang.arg("'1899-12-30 07:00:00.000'").arg(1.0).arg(0), 2, 1, false, true},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        execUi("DELETE FROM Z_PRAESENZZEIT");
        execUi("DELETE FROM Z_ERFASSUNG");
        const int id = runningEntry(8, 0);
        setNow(9, 0);
        openMain();
        const int row = QString(f.zeile) == "ZER" ? rowOf(id) : rowOfKind(f.zeile);
        ASSERT_GE(row, 0);
        TWindowsForm* w = main;
        const QString download = f.download;
        if (f.imBericht) {
            // The download has stored its rows and reports its progress; the click waiting in the
            // queue is handled inside that report, before the report that shows the rows.
            QMetaObject::invokeMethod(
                w,
                [this, w, download, row] {
                    execUi(download);
                    QMetaObject::invokeMethod(w, [this, row] { clickRow(row); }, Qt::QueuedConnection);
                    w->SyncEreignis(TSyncStatus::SyncFortschritt, 5);
                },
                Qt::QueuedConnection);
            QApplication::processEvents();
        } else {
            QMetaObject::invokeMethod(
                w,
                [this, w, download] {
                    execUi(download);
                    w->SyncEreignis(TSyncStatus::SyncZeiten, 0);
                },
                Qt::QueuedConnection);
            clickRow(row);
        }
        QApplication::processEvents();
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT"), f.zpzDanach);
        EXPECT_EQ(countUi("SELECT COUNT(*) FROM Z_PRAESENZZEIT WHERE BisIstNULL = 1"), f.zpzLaufend);
        EXPECT_EQ(editor->FEditZER_MobileID == id, f.eintragOffen);
        {
            const auto [gezeigt, gespeichert] = editorsShowAndStored(*main);
            EXPECT_EQ(gezeigt, gespeichert);
        }
        const QStringList gezeigt = rows();
        frame->ZeigeTagesUebersicht(frame->isEnabled(), true);
        EXPECT_EQ(gezeigt, rows());
        main->close();
        ASSERT_TRUE(closesWithin(main));
    }
}

// The main window's handlers at their edges: a click that arrives while the first is still handled,
// a database error inside a handler, reports and signals that reach the window while it closes.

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

// The main window's project pick list under a group filter from the server that never ends (a
// recursive query without a bound): the list must come back with its message instead of freezing
// the window (target: below 2 s, message shown).

#include "BenchSupport.h"

#include "DialogService.h"
#include "desktop/TWindowsForm.h"
#include "sync/TDatenAusCloudThread.h"

static void BM_PickListUnderAFilterThatNeverEnds(benchmark::State& state)
{
    BenchSupport::Env env;
    auto* dialogs = new ScriptedDialogService();
    DialogService::setInstance(dialogs);
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        // User U11 (person 11) of group 3 logged in, as the window finds her at its start: the
        // group's filter applies to her lists.
        BenchSupport::NoServer keinServer;
        BenchSupport::storeLogin(dm, {.mandant = 7, .person = 11, .userId = 11, .berId = 3, .kurz = QStringLiteral("U11")});
        {
            auto q = dm.GetQueryInstance();
            DbTransaction tx(*q->connection());
            q->setSql("insert into Moravel_Filter (Mandant_ID, MVF_ID, MVF_BER_ID, MVF_Tabelle, MVF_SQL, MVF_Standard) values "
                      "(7, 1, 3, 'P_PROJEKT', 'PRO_ID in (with recursive n(i) as (select 1 union all select i + 1 from n) "
                      "select i from n where i < 0)', 1)");
            q->execSql();
            q->setSql("insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung) values (7, :id, :nr, :txt)");
            for (int i = 1; i <= 2000; ++i) {
                q->paramByName("id").setAsInteger(i);
                q->paramByName("nr").setAsString(QStringLiteral("P-%1").arg(i));
                q->paramByName("txt").setAsString(QStringLiteral("Neubau %1").arg(i));
                q->execSql();
            }
            tx.commit();
        }
        TWindowsForm window;
        window.show();
        QApplication::processEvents();
        window.BeendeCloudThread();
        if (!window.bAngemeldet)
            state.SkipWithError("the user is not logged in: her group's filter does not apply"); // and nothing is measured
        int shown = 0;
        for (auto _ : state) {
            dialogs->messages.clear();
            window.OeffneAuswahl(awtProjekt);
            shown += dialogs->messages.size() == 1 && dialogs->messages.front().startsWith("Die Auswahl konnte nicht gelesen werden");
            state.PauseTiming();
            window.SchliesseAuswahl(false);
            QApplication::processEvents();
            state.ResumeTiming();
        }
        if (shown != state.iterations())
            state.SkipWithError("the list did not come back with its message every time");
        state.counters["message_shown"] = benchmark::Counter(shown, benchmark::Counter::kAvgIterations);
    }
    TDatenAusCloudThread::BeendeAlleThreads();
    TDatenAusCloudThread::WarteAufAlleThreads(10000);
    DialogService::setInstance(nullptr);
}
BENCHMARK(BM_PickListUnderAFilterThatNeverEnds)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }

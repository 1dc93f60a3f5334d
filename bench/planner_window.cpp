// The planner window with 425 days, 5,000 jobs and 50 teams: opening it up to its first painted
// frame (horizontal view with team rows, as a level-3 planner sees it), and one step of a drag
// repainted. The planner is the one of a user logged in as the program has her: her stored login,
// found by the main window at its start. Fails when the window opens without the jobs or no job
// is in view for the drag. Reports the process's peak memory.
#include "BenchMain.h"
#include "BenchSupport.h"
#include "PlanningBenchData.h"

#include "desktop/TWindowsForm.h"
#include "planner/TFormPlanner.h"
#include "platform/core/Clock.h"
#include "sync/TDatenAusCloudThread.h"
#include "uikit/PlannerView.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <benchmark/benchmark.h>
#include <memory>

using namespace PlanningBench;

namespace {

// The benchmarks' shared planning data, destroyed with its folder after the last benchmark.
struct Daten {
    std::unique_ptr<PlanungsDaten> p;
    Daten()
    {
        // Today is 60 days after the first planned day: the horizontal view spans all 425 days.
        Clock::setInstance(new FixedClock(QDateTime(QDate(2026, 3, 2), QTime(8, 0))));
        p = std::make_unique<PlanungsDaten>();
        Tdm& dm = *p->dm;
        auto q = dm.GetQueryInstance();
        q->setSql(QStringLiteral("insert into Moravel_Gruppen (Mandant_ID, BER_ID, BER_Planung) values (1, 1, 3)"));
        q->execSql();
        q.reset();
        // Person 1, user 1 of the planning group above.
        BenchSupport::storeLogin(dm, {.mandant = 1, .person = 1, .userId = 1, .berId = 1});
        dm.InternalSchreibeINT(QStringLiteral("MaxAlterDerZeiten"), 60);
        dm.InternalSchreibeBool(QStringLiteral("PlanungAnsichtQuer"), true);
        dm.InternalSchreibeBool(QStringLiteral("PlanungZeigeTeams"), true);
        hauptfenster = new TWindowsForm();
        hauptfenster->BeendeCloudThread();
        angemeldet = hauptfenster->bAngemeldet && dm.Angemeldet();
    }
    ~Daten()
    {
        delete hauptfenster;
        // As at the program's end: the stopped thread ends before the store and the file it uses.
        TDatenAusCloudThread::BeendeAlleThreads();
        TDatenAusCloudThread::WarteAufAlleThreads(10000);
    }
    BenchSupport::NoServer keinServer;
    TWindowsForm* hauptfenster = nullptr;
    bool angemeldet = false;
};

// The planning data with its user logged in; nullptr (and the benchmark fails) when the stored
// login did not log her in.
PlanungsDaten* daten(benchmark::State& state)
{
    Daten& d = BenchSupport::sharedSetUp<Daten>();
    if (!d.angemeldet) {
        state.SkipWithError("the planner's user is not logged in: the planner would show nothing");
        return nullptr;
    }
    return d.p.get();
}

void BM_PlannerWindowOpen(benchmark::State& state)
{
    PlanungsDaten* d = daten(state);
    if (!d)
        return;
    TdmPlanner planner(*d->dm);
    size_t items = 0;
    for (auto _ : state) {
        auto* form = new TFormPlanner();
        form->resize(1400, 900);
        form->show();
        const QPixmap frame = form->grab(); // the first painted frame
        benchmark::DoNotOptimize(frame.cacheKey());
        items = form->UIPackPlanner1->items().size();
        state.PauseTiming();
        delete form;
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (items == 0)
        state.SkipWithError("the planner opened without a job");
    state.counters["items"] = static_cast<double>(items);
    state.counters["peak_rss_MB"] = BenchSupport::peakMemoryMB();
}
BENCHMARK(BM_PlannerWindowOpen)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_PlannerDragStep(benchmark::State& state)
{
    PlanungsDaten* d = daten(state);
    if (!d)
        return;
    TdmPlanner planner(*d->dm);
    TFormPlanner form;
    form.resize(1400, 900);
    form.show();
    PlannerView& view = *form.UIPackPlanner1;
    // Scroll to today and take the first job in view.
    view.horizontalScrollBar()->setValue(view.pointOf(Clock::today(), 0).x() - view.gridRect().left());
    int item = -1;
    for (int i = 0; i < int(view.items().size()) && item < 0; ++i)
        if (view.gridRect().contains(view.itemRect(i).center()) && view.items()[size_t(i)].movable)
            item = i;
    if (item < 0) {
        state.SkipWithError("no job in view");
        return;
    }
    QWidget* vp = view.viewport();
    const QPoint from = view.itemRect(item).center();
    auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, QPointF(at), QPointF(vp->mapToGlobal(at)), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(vp, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(6, 0), Qt::LeftButton);
    int step = 0;
    // The frame is painted into an image of the viewport's size, as the backing store would be.
    QImage frame(vp->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // One pointer step of the drag, and the frame that shows it.
        send(QEvent::MouseMove, from + QPoint(40 + (step++ % 8) * 75, 0), Qt::LeftButton);
        vp->render(&frame);
    }
    send(QEvent::MouseButtonRelease, QPoint(-10, -10), Qt::NoButton); // dropped outside: nothing stored
    state.counters["items"] = static_cast<double>(view.items().size());
}
BENCHMARK(BM_PlannerDragStep)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return BenchSupport::runBenchmarks<QApplication>(argc, argv);
}

// The time-entry editor in the main window on a tenant with 50,000 addresses, 50,000 projects
// and 50,000 orders: a click on a type button until the object pick list shows its first page,
// and a field change from the click to the stored row (billing button, typed quantity).

#include "BenchSupport.h"

#include "Clock.h"
#include "DialogService.h"
#include "desktop/TWindowsForm.h"
#include "desktop/TZerEditor.h"
#include "sync/TDatenAusCloudThread.h"
#include "uikit/RowListView.h"

#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <algorithm>
#include <chrono>
#include <vector>

namespace {

void click(QWidget* w)
{
    const QPointF at(w->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

void key(QWidget* w, int k, const QString& text = QString())
{
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(w, &release);
}

struct Tenant {
    BenchSupport::Env env;
    Tdm dm;
    TDM_Sqlite sqlite;
    BenchSupport::NoServer keinServer;
    TWindowsForm* window = nullptr;
    TZerEditor* editor = nullptr;
    std::int32_t entry = 0;

    Tenant()
    {
        DialogService::setInstance(new ScriptedDialogService());
        Clock::setInstance(new FixedClock(QDateTime(QDate(2024, 6, 3), QTime(8, 0))));
        // Person 7 logged in, as the window finds her at its start.
        BenchSupport::storeLogin(dm, {.mandant = 1, .person = 7, .userId = 7});
        exec("insert into A_PERSONAL (Mandant_ID, LPE_ID, LPE_KostenStd, LPE_VerrechnenStd) values (1, 7, 40, 60)");
        exec("insert into Z_KOSTENART (Mandant_ID, ZKA_Nr, ZKA_Bezeichnung, ZKA_Type, ZKA_KmAnsatz) values (1, '30', 'Hotel', 4, 80)");
        const char* const massen[] = {
            "insert into A_ADRESSEN (Mandant_ID, ADR_ID, ADR_Nr, ADR_Sortierung) select 1, i, 10000 + i, 'Kunde ' || i || ' Musterstrasse' from n",
            "insert into P_PROJEKT (Mandant_ID, PRO_ID, PRO_Nr, PRO_Bezeichnung, PRO_KS, Fakturacode) select 1, i, 'P-' || i, 'Projekt ' || i, 'K1', 'V' from n",
            "insert into R_KAUFTRAG (Mandant_ID, RKA_ID, RKA_ExtAufNr, RKA_Bezeichnung, RKA_KS, Fakturacode) select 1, i, 'A-' || i, 'Auftrag ' || i, 'K1', 'W' from n",
        };
        for (const char* sql : massen)
            exec(QStringLiteral("with recursive n(i) as (select 1 union all select i + 1 from n where i < 50000) ") + sql);
        // MORAVEL_BENCH_NAME_INDEX=1: indexes on the names the lists are ordered by, to compare
        // with the file as it is (no such index) where every opening sorts the whole table.
        if (qEnvironmentVariableIntValue("MORAVEL_BENCH_NAME_INDEX") == 1) {
            exec("create index if not exists i_adr on A_ADRESSEN (Mandant_ID, ADR_Sortierung)");
            exec("create index if not exists i_pro on P_PROJEKT (Mandant_ID, PRO_Bezeichnung)");
            exec("create index if not exists i_rka on R_KAUFTRAG (Mandant_ID, RKA_Bezeichnung)");
        }
        window = new TWindowsForm();
        window->resize(900, 720);
        window->show();
        QApplication::processEvents();
        // The entry is being edited: no synchronisation runs meanwhile.
        window->BeendeCloudThread();
        angemeldet = window->bAngemeldet;
        window->bSpeichern = true;
        editor = window->ZerEditor;
        entry = dm.ZER_Neu(Clock::now());
        editor->LadeZERInEingabe(entry);
        editor->SperreEintrag(true);
        window->ZeigeBereich(2, true);
        editor->SetzeBearbeitenButtons(true);
        QApplication::processEvents();
    }
    ~Tenant()
    {
        delete window;
        TDatenAusCloudThread::BeendeAlleThreads();
        TDatenAusCloudThread::WarteAufAlleThreads(10000);
        Clock::resetInstance();
        DialogService::setInstance(nullptr);
    }
    // Fails the benchmark when the person is not logged in: nobody's editor stores nothing.
    bool haelt(benchmark::State& state) const
    {
        if (!angemeldet)
            state.SkipWithError("the person is not logged in: the editor would store nothing");
        return angemeldet;
    }
    // The entry's column as stored.
    QString gespeichert(const QString& spalte)
    {
        auto q = dm.GetQueryInstance();
        q->setSql(QStringLiteral("select ") + spalte + QStringLiteral(" from Z_ERFASSUNG where MobileID = :id"));
        q->paramByName("id").setAsInteger(entry);
        q->open();
        return q->eof() ? QString() : q->field(0).asString();
    }
    bool angemeldet = false;
    void exec(const QString& sql)
    {
        auto q = dm.GetQueryInstance();
        q->setSql(sql);
        q->execSql();
    }
};

// Only the part between `start` and `stop` of each iteration counts; the rest of the iteration
// (putting the window back) is left out of the figures.
struct Messung {
    std::vector<double> ms;
    std::chrono::steady_clock::time_point t0;
    void start() { t0 = std::chrono::steady_clock::now(); }
    void stop() { ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()); }
    void report(benchmark::State& state)
    {
        std::sort(ms.begin(), ms.end());
        if (ms.empty())
            return;
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["p90_ms"] = ms[std::min(ms.size() - 1, ms.size() * 9 / 10)];
        state.counters["max_ms"] = ms.back();
    }
};

template <typename F>
void measure(benchmark::State& state, F&& op)
{
    Messung m;
    for (auto _ : state) {
        m.start();
        op();
        m.stop();
    }
    m.report(state);
}

// From the click on the type button to the list's first page shown: click_median_ms until the
// list holds its rows, median_ms until the events that follow (layout, paint) are processed.
void BM_ObjectPickList(benchmark::State& state)
{
    Tenant t;
    if (!t.haelt(state))
        return;
    const char* knopf = state.range(0) == 0 ? "SpeedButton_Adresse" : state.range(0) == 1 ? "SpeedButton_Projekt" : "SpeedButton_Auftrag";
    auto* typ = t.window->findChild<QPushButton*>(knopf);
    auto* abbruch = t.window->findChild<QPushButton*>("Button_auswahlAbbruch");
    auto* liste = t.window->findChild<RowListView*>("ListView_Auswahl");
    int rows = 0;
    Messung m;
    std::vector<double> klickMs;
    for (auto _ : state) {
        m.start();
        click(typ);
        const auto tKlick = std::chrono::steady_clock::now();
        QApplication::processEvents();
        m.stop();
        klickMs.push_back(std::chrono::duration<double, std::milli>(tKlick - m.t0).count());
        rows = liste->count();
        state.PauseTiming();
        abbruch->click();
        t.editor->SetzeTyp(true, false, false, false, false, true);
        QApplication::processEvents();
        state.ResumeTiming();
    }
    m.report(state);
    std::sort(klickMs.begin(), klickMs.end());
    state.counters["click_median_ms"] = klickMs[klickMs.size() / 2];
    state.counters["rows_shown"] = rows;
    if (rows == 0)
        state.SkipWithError("the pick list showed no row");
}

// The business module's part of the same: reading the first page of rows.
void BM_ObjectPickListRowsOnly(benchmark::State& state)
{
    Tenant t;
    if (!t.haelt(state))
        return;
    const TAuswahlTyp typ = state.range(0) == 0 ? awtAdresse : state.range(0) == 1 ? awtProjekt : awtAuftrag;
    TListViewData daten;
    measure(state, [&] { t.dm.ZeigeAuswahlRefreshDaten(daten, typ, 0, QString(), 0); });
    state.counters["rows"] = daten.Rows.size();
    if (daten.Rows.empty())
        state.SkipWithError("the pick list read no row");
}

// A billing button click until the code is in the row.
void BM_FieldChangeBilling(benchmark::State& state)
{
    Tenant t;
    if (!t.haelt(state))
        return;
    QPushButton* knoepfe[] = {t.editor->SpeedButton_Garantie, t.editor->SpeedButton_Kulanz};
    int k = 0;
    measure(state, [&] {
        click(knoepfe[k++ % 2]);
        QApplication::processEvents();
    });
    if (t.gespeichert(QStringLiteral("ZER_Verrechnen")) != (k % 2 == 1 ? QStringLiteral("G") : QStringLiteral("K")))
        state.SkipWithError("the billing code did not reach the row");
}

// A typed quantity committed with Return until quantity and costs are in the row.
void BM_FieldChangeQuantity(benchmark::State& state)
{
    Tenant t;
    if (!t.haelt(state))
        return;
    t.window->OeffneAuswahl(awtSpesen);
    auto* liste = t.window->findChild<RowListView*>("ListView_Auswahl");
    t.window->ListView_AuswahlItemClick(0);
    (void)liste;
    QLineEdit* anzahl = t.editor->Edit_Anzahl;
    anzahl->setFocus();
    int k = 0;
    measure(state, [&] {
        anzahl->selectAll();
        const QString wert = QString::number(1 + k++ % 9);
        key(anzahl, Qt::Key_0 + wert.toInt(), wert);
        key(anzahl, Qt::Key_Return);
    });
    if (k > 0 && t.gespeichert(QStringLiteral("ZER_Std100")).toDouble() != double(1 + (k - 1) % 9))
        state.SkipWithError("the quantity did not reach the row");
}

} // namespace

BENCHMARK(BM_ObjectPickList)->Arg(0)->Arg(1)->Arg(2)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ObjectPickListRowsOnly)->Arg(0)->Arg(1)->Arg(2)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldChangeBilling)->Iterations(500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FieldChangeQuantity)->Iterations(500)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }

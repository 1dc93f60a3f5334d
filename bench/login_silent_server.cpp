// Login against a server that accepts the connection and never answers: how long the login takes
// against its connect time-out, and the longest gap between two frames of the window meanwhile
// (the window repaints itself every 10 ms while it waits). Targets: the median login within the
// connect time-out plus 10 %, no gap of 100 ms or more. BENCH_GAPS=1 prints every gap above 30 ms.
#include "BenchSupport.h"
#include "TWindowsForm.h"
#include "platform/core/InstallSettings.h"
#include "support/SilentListener.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Written into the install settings as the connect time-out and used as the yardstick for
// within_target: with 1000 ms, a median login of up to 1100 ms passes.
constexpr int ConnectTimeoutMs = 1000;

// Timestamps of the window's paint events.
class FrameMeter : public QObject {
public:
    // Only events sent to the window itself pass this filter, so the paints of its child widgets
    // are not counted as frames.
    explicit FrameMeter(QWidget* w) { w->installEventFilter(this); }
    void restart()
    {
        // Until the first restart the clock is invalid and paints are ignored; after it, the first
        // gap is measured from the restart, not from an earlier paint.
        m_clock.start();
        m_last = 0;
        m_maxGap = 0;
    }
    qint64 maxGapMs() const { return m_maxGap; }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && m_clock.isValid()) {
            const qint64 now = m_clock.elapsed();
            if (qEnvironmentVariableIsSet("BENCH_GAPS") && now - m_last > 30)
                std::fprintf(stderr, "gap %lld ms ending at %lld ms\n", static_cast<long long>(now - m_last), static_cast<long long>(now));
            // The gap is the time since the previous paint or since the restart; the largest one
            // of this login is kept.
            m_maxGap = std::max(m_maxGap, now - m_last);
            m_last = now;
        }
        // The base filter returns false, so the paint still reaches the window.
        return QObject::eventFilter(o, e);
    }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_maxGap = 0;
};

}

static void BM_LoginAgainstASilentServer(benchmark::State& state)
{
    BenchSupport::Env env;
    SilentListener silent;
    IniFile ini;
    ini.setValue("Remote", "Host", silent.host());
    ini.setValue("Remote", "ConnectTimeoutMs", QString::number(ConnectTimeoutMs));
    InstallSettings::setForTesting(ini);
    DialogService::setInstance(new ScriptedDialogService());
    std::vector<double> logins;
    qint64 maxGap = 0;
    {
        Tdm dm;
        TDM_Sqlite sqlite;
        auto* w = new TWindowsForm();
        w->show();
        QApplication::processEvents();
        auto set = [w](const char* name, const char* text) { w->findChild<QLineEdit*>(name)->setText(text); };
        set("Edit_FirmaPin", "4711");
        set("Edit_FirmaKennwort", "demomandat");
        set("Edit_userKurz", "demo");
        set("Edit_userKennwort", "test");
        FrameMeter meter(w);
        QTimer repaint;
        // update() only schedules a paint, which is delivered when the event loop runs, so a login
        // that blocks without processing events shows up as one long gap.
        QObject::connect(&repaint, &QTimer::timeout, w, [w] { w->update(); });
        repaint.start(10);
        for (auto _ : state) {
            meter.restart();
            QElapsedTimer t;
            t.start();
            // The call returns only when the login attempt is over; its wall time, converted from
            // nanoseconds, is one sample.
            w->btn_EinloggenClick();
            logins.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
            // The largest gap over all iterations, not the gap of the last login.
            maxGap = std::max(maxGap, meter.maxGapMs());
        }
        repaint.stop();
        delete w;
    }
    DialogService::setInstance(nullptr);
    InstallSettings::setForTesting(IniFile());
    std::sort(logins.begin(), logins.end());
    const double median = logins.empty() ? 0 : logins[logins.size() / 2];
    state.counters["connect_timeout_ms"] = ConnectTimeoutMs;
    state.counters["login_median_ms"] = median;
    state.counters["login_max_ms"] = logins.empty() ? 0 : logins.back();
    state.counters["max_frame_gap_ms"] = static_cast<double>(maxGap);
    // Connections the silent listener accepted per login: 10 accepted over 5 logins gives 2.
    state.counters["attempts_per_login"] = logins.empty() ? 0 : double(silent.accepted()) / double(logins.size());
    state.counters["within_target"] = median <= ConnectTimeoutMs * 1.1 && maxGap < 100 ? 1 : 0;
}
BENCHMARK(BM_LoginAgainstASilentServer)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) { return BenchSupport::runBenchmarks(argc, argv); }

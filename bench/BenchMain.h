#pragma once
// The main routine every benchmark program shares: the Qt application object the measured code
// needs (a widget application on the offscreen platform unless a core one is enough), then the
// registered benchmarks.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace BenchSupport {

// What runBenchmarks() destroys after the benchmarks, the newest first, while the application
// object still exists.
inline std::vector<std::function<void()>>& endOfRun()
{
    static std::vector<std::function<void()>> items;
    return items;
}

// A set-up the benchmarks of a program share (a running service, its temporary folder): made at
// its first use and destroyed after the last benchmark, so its folder does not outlive the run.
template <class T>
T& sharedSetUp()
{
    static T* const setUp = [] {
        T* t = new T;
        endOfRun().push_back([t] { delete t; });
        return t;
    }();
    return *setUp;
}

// Points the data folder (APPDATA) at `folder` for its life, then back at the earlier one: the
// window's update check keeps its copy there, and nothing of a benchmark may land in the user's
// own data folder, nor in a folder of the benchmark's that is gone.
class DataFolder {
public:
    explicit DataFolder(const QString& folder) { qputenv("APPDATA", QFile::encodeName(folder)); }
    ~DataFolder()
    {
        if (m_hadOne)
            qputenv("APPDATA", m_earlier);
        else
            qunsetenv("APPDATA");
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

private:
    bool m_hadOne = qEnvironmentVariableIsSet("APPDATA");
    QByteArray m_earlier = qgetenv("APPDATA");
};

// Shows the runs as the library's own display does and keeps those that ended in an error: a
// benchmark reports a set-up that does not hold (nobody logged in, no rows shown, no job in view,
// a tool missing) with state.SkipWithError(why), and the program then fails, so that a figure of
// an emptied set-up is never taken for a measurement.
class FailedRuns : public benchmark::BenchmarkReporter {
public:
    explicit FailedRuns(benchmark::BenchmarkReporter& shown) : m_shown(shown) {}
    bool ReportContext(const Context& context) override { return m_shown.ReportContext(context); }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.error_occurred)
                m_failed.push_back(run.benchmark_name() + ": " + run.error_message);
        m_shown.ReportRuns(runs);
    }
    void Finalize() override { m_shown.Finalize(); }
    const std::vector<std::string>& failed() const { return m_failed; }

private:
    benchmark::BenchmarkReporter& m_shown;
    std::vector<std::string> m_failed;
};

// Qt's runtime folder for the program's life when the caller gave none: without one Qt makes
// runtime-<user> in the temp folder, which would outlive the run.
class RuntimeFolder {
public:
    RuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
            return;
        m_own.emplace();
        if (m_own->isValid()) {
            QFile::setPermissions(m_own->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_own->path()));
        }
    }
    ~RuntimeFolder()
    {
        if (m_own)
            qunsetenv("XDG_RUNTIME_DIR");
    }
    RuntimeFolder(const RuntimeFolder&) = delete;
    RuntimeFolder& operator=(const RuntimeFolder&) = delete;

private:
    std::optional<QTemporaryDir> m_own;
};

template <class App = QApplication>
int runBenchmarks(int argc, char** argv)
{
    const RuntimeFolder runtime;
    if constexpr (std::is_same_v<App, QApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The display the flags ask for (--benchmark_format); the library keeps it for the program's life.
    FailedRuns runs(*benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&runs);
    benchmark::Shutdown();
    for (auto& items = endOfRun(); !items.empty(); items.pop_back())
        items.back()();
    if (runs.failed().empty())
        return 0;
    std::fprintf(stderr, "FAILED: %zu benchmark(s) did not measure what they name:\n", runs.failed().size());
    for (const std::string& f : runs.failed())
        std::fprintf(stderr, "  %s\n", f.c_str());
    return 1;
}

}

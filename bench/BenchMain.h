#pragma once
// The main routine every benchmark program shares: the Qt application object the measured code
// needs (a widget application on the offscreen platform unless a core one is enough), then the
// registered benchmarks.

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <functional>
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

template <class App = QApplication>
int runBenchmarks(int argc, char** argv)
{
    if constexpr (std::is_same_v<App, QApplication>) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    App app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (auto& items = endOfRun(); !items.empty(); items.pop_back())
        items.back()();
    return 0;
}

}

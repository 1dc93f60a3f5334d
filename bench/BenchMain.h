#pragma once
// The main routine every benchmark program shares: the Qt application object the measured code
// needs (a widget application on the offscreen platform unless a core one is enough), then the
// registered benchmarks.

#include <QApplication>
#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <type_traits>

namespace BenchSupport {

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
    return 0;
}

}

// The benchmarks' main: one QApplication on the offscreen platform for the whole run, and a
// state and settings folder of the run's own, so that the journals' notes, the histories and the
// window's settings of the benchmarks never land in the user's own folders.
#include "benchsupport.h"

#include <QApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string home = (fs::temp_directory_path() / "orvandel-bench-home-XXXXXX").string();
    if (!::mkdtemp(home.data())) throw std::runtime_error("cannot create a temporary folder");
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    int status = 0;
    {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
            bench::Teardown();
        }
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}

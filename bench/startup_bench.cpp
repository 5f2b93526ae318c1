// Start-up of the real application, offscreen, in a home of its own: from the
// exec to the main window's first frame and to the state files loaded, the CPU
// the process had spent when the load ended, its resident memory a second after
// the load, and the most CPU one pass of its GUI thread took until then;
// first_frame_cpu_s is the CPU the process had spent by its first frame, which
// a busy machine does not lengthen.
// state:0 starts with no state at all (a first start), state:1 with a queue of
// 500 and a library of 10,000 entries, state:2 with a queue of 500 and a library
// of 100,000. Figures are medians of the runs, the longest pass their maximum;
// peak_rss_mib is the most resident memory the process had by then.

#include "AppUnderTest.h"
#include "BenchMode.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <limits>
#include <memory>

using namespace quorvel;
using namespace std::chrono_literals;

static void BM_StartUp(benchmark::State& state) {
    const bool withState = state.range(0) != 0;
    const int entries = state.range(0) == 2 ? 100000 : 10000;
    std::unique_ptr<bench::AppHome> home;
    std::vector<double> frame, frameCpu, loaded, loadedCpu, resident, peak;
    double longestSlice = 0;
    for (auto _ : state) {
        // A first start leaves state behind: each gets a new home.
        if (!home || !withState) {
            home = std::make_unique<bench::AppHome>();
            if (withState) home->writeState(500, entries);
        }
        QFile::remove(home->probeFile());
        bench::AppProcess app(*home);
        if (!app.waitForMarks({"frame", "loaded"}, 180s)) {
            state.SkipWithError("the application did not show its window and load");
            return;
        }
        std::this_thread::sleep_for(bench::brief<std::chrono::milliseconds>(1s, 200ms));
        resident.push_back(bench::residentMiB(app.pid()));
        peak.push_back(bench::peakResidentMiB(app.pid()));
        const bench::ProbeLog log = app.probe();
        frame.push_back(bench::secondsBetween(app.startedNs(), log.marks.at("frame").atNs));
        frameCpu.push_back(double(log.marks.at("frame").processCpuNs) / 1e9);
        loaded.push_back(bench::secondsBetween(app.startedNs(), log.marks.at("loaded").atNs));
        loadedCpu.push_back(double(log.marks.at("loaded").processCpuNs) / 1e9);
        longestSlice = std::max(longestSlice, log.longestSliceMs(0, std::numeric_limits<qint64>::max()));
        app.stop();
    }
    state.counters["first_frame_s"] = bench::median(frame);
    state.counters["first_frame_cpu_s"] = bench::median(frameCpu);
    state.counters["loaded_s"] = bench::median(loaded);
    state.counters["loaded_cpu_s"] = bench::median(loadedCpu);
    state.counters["rss_mib"] = bench::median(resident);
    state.counters["peak_rss_mib"] = bench::median(peak);
    state.counters["longest_slice_ms"] = longestSlice;
}
BENCHMARK(BM_StartUp)
    ->ArgName("state")
    ->Apply([](benchmark::internal::Benchmark* b) {
        b->Arg(0)->Arg(1);
        if (!bench::isShort()) b->Arg(2);
    })
    ->Iterations(bench::brief(5, 1))
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

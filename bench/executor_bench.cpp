#include "BenchMode.h"
#include "SerialExecutor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>

using namespace quorvel;

// Cost of handing tasks to the serial worker and having them run. Each iteration
// posts a batch and waits until the worker has run all of it, so the time covers
// posting, waking the worker and running; a batch of 1 is one round trip.
static void BM_SerialExecutorPostAndRun(benchmark::State& state) {
    const int64_t batch = state.range(0);
    SerialExecutor exec;
    std::atomic<int64_t> ran{0};
    for (auto _ : state) {
        for (int64_t i = 0; i < batch; ++i) exec.post([&] { ran.fetch_add(1, std::memory_order_relaxed); });
        exec.drain();
    }
    if (ran.load() != int64_t(state.iterations()) * batch) state.SkipWithError("not every task ran");
    state.SetItemsProcessed(int64_t(state.iterations()) * batch);
}
// Ten repetitions, reported as their median and spread (one in the short mode).
BENCHMARK(BM_SerialExecutorPostAndRun)
    ->Arg(1)
    ->Arg(1000)
    ->UseRealTime()
    ->Repetitions(bench::brief(10, 1))
    ->ReportAggregatesOnly(!bench::isShort());

BENCHMARK_MAIN();

#include "SerialExecutor.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace quorvel;

// Cost of handing one task to the serial worker and having it run.
static void BM_SerialExecutorPost(benchmark::State& state) {
    SerialExecutor exec;
    std::atomic<long> ran{0};
    for (auto _ : state) exec.post([&] { ran.fetch_add(1, std::memory_order_relaxed); });
    exec.drain();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SerialExecutorPost);

BENCHMARK_MAIN();

#include "DefaultProcessRunner.h"
#include "LineBuffer.h"

#include <benchmark/benchmark.h>

#include <atomic>

using namespace quorvel;

namespace {
constexpr int kLines = 1000000;
}

// Whole runner cost per line: a child printing one million short lines
// ("1".."1000000"), every line split, decoded and handed to a counting callback.
static void BM_RunnerMillionLines(benchmark::State& state) {
    DefaultProcessRunner runner;
    for (auto _ : state) {
        std::atomic<long> lines{0};
        const ProcessRunner::Result result = runner.run(
            QStringLiteral("/usr/bin/seq"), {QStringLiteral("1"), QString::number(kLines)}, 600,
            ProcessRunner::OutputLimit::capped(262144),
            [&lines](const QString&, ProcessRunner::Stream) { lines.fetch_add(1, std::memory_order_relaxed); }, {});
        if (result.exitCode != 0 || lines.load() != kLines) state.SkipWithError("unexpected run result");
    }
    state.SetItemsProcessed(state.iterations() * kLines);
    state.counters["ns_per_line"] = benchmark::Counter(double(state.iterations()) * kLines,
                                                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RunnerMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The splitter alone over the same output fed in 64 KiB chunks.
static void BM_LineBufferMillionLines(benchmark::State& state) {
    QByteArray text;
    for (int i = 1; i <= kLines; ++i) text += QByteArray::number(i) + '\n';
    for (auto _ : state) {
        LineBuffer buffer;
        long lines = 0;
        for (qsizetype at = 0; at < text.size(); at += 65536)
            lines +=
                buffer.append(QByteArrayView(text).sliced(at, std::min<qsizetype>(65536, text.size() - at))).size();
        benchmark::DoNotOptimize(lines);
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LineBufferMillionLines)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();

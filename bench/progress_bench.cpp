/*
 * Measures how fast progress output is handled per line, first through the stateful gate and then
 * through the parser alone, over one shared set of synthetic lines. Both benchmarks fetch that set
 * before their timed loop, so building the strings stays out of the measurement. The gap between
 * the two results is only meaningful while both read identical lines.
 */
#include "BenchMode.h"
#include "ProgressGate.h"
#include "YtDlpOutputParsing.h"

#include <benchmark/benchmark.h>

#include <QString>

#include <vector>

using namespace quorvel;

namespace {

const int kLines = bench::brief(1'000'000, 10'000);

// A long two-stream download in the engine's "--newline" form: an announcement,
// then per stream a destination and progress lines with fragments, sizes,
// speeds and ETAs, as yt-dlp prints them.
const std::vector<QString>& engineOutput() {
    static const std::vector<QString> lines = [] {
        std::vector<QString> out;
        out.reserve(kLines);
        out.push_back(QStringLiteral("[info] abc: Downloading 1 format(s): 137+140"));
        // The 3 is the announcement plus two destination lines. With 1,000,000 lines each stream
        // gets 499,998, which makes 999,999 in total because the division rounds down; the loop at
        // the end adds the missing one.
        const int perStream = (kLines - 3) / 2;
        for (int stream = 0; stream < 2; ++stream) {
            out.push_back(stream == 0 ? QStringLiteral("[download] Destination: out/Title.f137.mp4")
                                      : QStringLiteral("[download] Destination: out/Title.f140.m4a"));
            for (int i = 0; i < perStream; ++i) {
                const double percent = 100.0 * i / perStream;
                out.push_back(QStringLiteral("[download] %1% of ~ 986.28MiB at   %2MiB/s ETA %3:%4 (frag %5/2000)")
                                  .arg(percent, 5, 'f', 1)
                                  .arg(10.0 + (i % 700) / 100.0, 6, 'f', 2)
                                  .arg((perStream - i) / 60000 % 60, 2, 10, QLatin1Char('0'))
                                  .arg((perStream - i) / 1000 % 60, 2, 10, QLatin1Char('0'))
                                  .arg(1 + i / 250));
            }
        }
        while (out.size() < size_t(kLines)) out.push_back(QStringLiteral("[download] 100% of  986.28MiB in 00:01:40"));
        return out;
    }();
    return lines;
}

// One million lines through a fresh gate, as one attempt's line callback sees them.
void BM_ProgressGateMillionLines(benchmark::State& state) {
    const std::vector<QString>& lines = engineOutput();
    for (auto _ : state) {
        // Made anew in each pass, so no pass starts with state left by the one before.
        ProgressGate gate(2);
        int reported = 0;
        for (const QString& line : lines)
            if (gate.processLine(line)) ++reported;
        benchmark::DoNotOptimize(reported);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK(BM_ProgressGateMillionLines)->Unit(benchmark::kMillisecond)->Iterations(bench::brief(3, 1));

// The parser alone on the same lines.
void BM_ParseProgressDetailMillionLines(benchmark::State& state) {
    const std::vector<QString>& lines = engineOutput();
    for (auto _ : state) {
        int parsed = 0;
        for (const QString& line : lines)
            if (YtDlpService::parseProgressDetail(line)) ++parsed;
        // Keeps the count observable, so the compiler cannot drop the parsing as unused work.
        benchmark::DoNotOptimize(parsed);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(lines.size()));
}
BENCHMARK(BM_ParseProgressDetailMillionLines)->Unit(benchmark::kMillisecond)->Iterations(bench::brief(3, 1));

}  // namespace

BENCHMARK_MAIN();

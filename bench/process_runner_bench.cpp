#include "BenchMode.h"
#include "BenchSupport.h"
#include "LineBuffer.h"
#include "LiveProcessRunner.h"
#include "ProgressGate.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>

using namespace quorvel;

namespace {
const int kLines = bench::brief(1000000, 10000);
}

// Whole runner cost per line: a child printing one million short lines
// ("1".."1000000"), every line split, decoded and handed to a counting callback.
static void BM_RunnerMillionLines(benchmark::State& state) {
    LiveProcessRunner runner;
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
BENCHMARK(BM_RunnerMillionLines)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(bench::brief(3.0, 0.01));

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

// The runner's own cost for one download's output as it really arrives: 31
// progress lines of the engine, one every 50 ms (the child sleeps between them),
// each through the progress gate, against the same child spawned directly with
// its output thrown away. CPU of this process only, per run.
static void BM_RunnerPacedDownloadLines(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray lines =
        "[generic] Extracting URL: http://127.0.0.1:37533/large.mp4\n"
        "[generic] large: Downloading webpage\n"
        "[info] large: Downloading 1 format(s): mp4\n"
        "[download] Destination: large.mp4\n";
    for (int i = 1; i <= 26; ++i)
        lines += QByteArray("[download]  ") + QByteArray::number(i * 3.8, 'f', 1) +
                 "% of   50.00MiB at   24.31MiB/s ETA 00:0" + QByteArray::number(9 - i / 3) + "\n";
    lines += "[download] 100% of   50.00MiB in 00:00:02 at 24.02MiB/s\n";
    QFile file(dir.filePath(QStringLiteral("lines.txt")));
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size()) {
        state.SkipWithError("could not write the lines");
        return;
    }
    file.close();
    const QString shell = QStringLiteral("/bin/sh");
    const QStringList arguments{
        QStringLiteral("-c"),
        QStringLiteral("while IFS= read -r l; do printf '%s\\n' \"$l\"; sleep 0.05; done < ") + file.fileName()};
    LiveProcessRunner runner;
    const auto throughRunner = [&] {
        bench::Timed run;
        ProgressGate gate(2);
        std::atomic<int> delivered{0};
        const bench::Meter meter;
        const ProcessRunner::Result result =
            runner.run(shell, arguments, 60, ProcessRunner::OutputLimit::capped(262144),
                       [&](const QString& line, ProcessRunner::Stream) {
                           delivered.fetch_add(1, std::memory_order_relaxed);
                           benchmark::DoNotOptimize(gate.processLine(line));
                       },
                       {});
        meter.stop(run);
        run.ok = result.exitCode == 0 && delivered.load() == 31;
        return run;
    };
    const auto direct = [&] {
        bench::Timed run;
        const bench::Meter meter;
        int status = -1;
        if (const pid_t pid = bench::spawnQuietly(shell, arguments); pid > 0) waitpid(pid, &status, 0);
        meter.stop(run);
        run.ok = bench::exitedCleanly(status);
        return run;
    };
    throughRunner();  // the first run pays for what the process sets up once
    bench::comparePaired<bench::Timed, bench::Timed>(state, throughRunner, direct, "_cpu_ms");
}
BENCHMARK(BM_RunnerPacedDownloadLines)->Unit(benchmark::kSecond)->Iterations(bench::brief(10, 1))->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

// The check of a delivered file on a two-hour video: what decodes at its two
// ends (its first seconds, and from its last key frame to its end), against
// the reading of its header alone that the check once was. Reports the wall
// time of one check, the CPU its ffprobe runs spent, and how many ran.

#include "BenchMode.h"
#include "BenchSupport.h"
#include "FFmpegService.h"
#include "LiveBinaryResolver.h"
#include "LiveProcessRunner.h"
#include "MediaFixtures.h"
#include "SidecarIntegrity.h"
#include "YtDlpCommandLines.h"

#include <QString>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>

#include <sys/resource.h>

using namespace quorvel;

namespace {

// Two hours (a minute in the short mode): a 32x32 picture at two frames a
// second with a key frame every two seconds, and 8 kHz mono AAC. Cheap to
// make, and as long as a feature film.
const int kSeconds = bench::brief(7200, 60);

struct Setup {
    QString file;
    QString ffprobe;
    const char* error = nullptr;

    Setup() {
        const QString duration = QString::number(kSeconds);
        file = test::MediaFixtures::generate(
            QStringLiteral("feature-length"), QStringLiteral("mp4"),
            {"-f",   "lavfi",   "-i",        "testsrc=size=32x32:rate=2:duration=" + duration,
             "-f",   "lavfi",   "-i",        "sine=sample_rate=8000:duration=" + duration,
             "-c:v", "libx264", "-preset",   "ultrafast",
             "-g",   "4",       "-pix_fmt",  "yuv420p",
             "-c:a", "aac",     "-b:a",      "8k",
             "-ac",  "1",       "-movflags", "+faststart"});
        if (file.isEmpty()) {
            error = "could not make the long video";
            return;
        }
        LiveBinaryResolver resolver(std::make_shared<SidecarIntegrity>());
        const SidecarResolution ffmpeg = resolver.ffmpegPath();
        const std::optional<QString> probe =
            ffmpeg.isOk() ? FFmpegService::ffprobePath(ffmpeg.value().path, resolver) : std::nullopt;
        if (!probe) {
            error = "staged ffprobe missing or not verified";
            return;
        }
        ffprobe = *probe;
    }
};

const Setup& setup() {
    static const Setup made;
    return made;
}

// CPU time of the children this process has waited for, in milliseconds.
double childrenCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The live runner, counting its runs.
class CountingRunner final : public ProcessRunning {
public:
    ProcessRunner::Result run(const QString& executable, const QStringList& arguments, double timeoutSeconds,
                              ProcessRunner::OutputLimit limit, const ProcessRunner::LineCallback& onLine,
                              std::stop_token stop) override {
        ++runs;
        return live_.run(executable, arguments, timeoutSeconds, limit, onLine, stop);
    }
    std::atomic<int> runs{0};

private:
    LiveProcessRunner live_;
};

template <class Check>
void measure(benchmark::State& state, Check check) {
    const Setup& made = setup();
    if (made.error) {
        state.SkipWithError(made.error);
        return;
    }
    CountingRunner runner;
    double cpu = 0;
    for (auto _ : state) {
        const double before = childrenCpuMs();
        if (!check(made, runner)) {
            state.SkipWithError("the check did not read the file's whole length");
            return;
        }
        cpu += childrenCpuMs() - before;
    }
    const double checks = double(state.iterations());
    state.counters["ffprobe_cpu_ms"] = cpu / checks;
    state.counters["ffprobe_runs"] = runner.runs / checks;
}

// What decodes at both ends.
void BM_CheckOfATwoHourVideo(benchmark::State& state) {
    measure(state, [](const Setup& made, ProcessRunning& runner) {
        const FFmpegService::MediaReading reading = FFmpegService::readMedia(made.file, made.ffprobe, runner);
        if (reading.kind != FFmpegService::MediaReading::Kind::read || !reading.streams) return false;
        for (const FFmpegService::StreamReading& stream : *reading.streams)
            if (!stream.decodes() || std::abs(*stream.decodedLength() - kSeconds) > 1) return false;
        return reading.streams->size() == 2;
    });
}
BENCHMARK(BM_CheckOfATwoHourVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::brief(10, 1));

// The container's header alone, for comparison.
void BM_HeaderOfATwoHourVideo(benchmark::State& state) {
    measure(state, [](const Setup& made, ProcessRunning& runner) {
        const std::optional<EditorCompatibility::Probe> probe =
            FFmpegService::probeForEditing(made.file, made.ffprobe, runner);
        return probe && probe->duration && std::abs(*probe->duration - kSeconds) <= 1;
    });
}
BENCHMARK(BM_HeaderOfATwoHourVideo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(bench::brief(10, 1));

}  // namespace

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}

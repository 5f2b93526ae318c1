#include "PerformanceProbe.h"

#include <QAbstractEventDispatcher>

#include <ctime>

namespace quorvel {

namespace {

qint64 clockNs(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::unique_ptr<PerformanceProbe> PerformanceProbe::fromEnvironment() {
    const QByteArray path = qgetenv(environmentVariable);
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    if (path.isEmpty() || !dispatcher) return nullptr;
    std::FILE* file = std::fopen(path.constData(), "we");
    if (!file) return nullptr;
    std::unique_ptr<PerformanceProbe> probe(new PerformanceProbe(file));
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, probe.get(), &PerformanceProbe::passEnded,
            Qt::DirectConnection);
    return probe;
}

PerformanceProbe::PerformanceProbe(std::FILE* file) : file_(file) {}

PerformanceProbe::~PerformanceProbe() {
    std::fclose(file_);
}

void PerformanceProbe::mark(const char* name) {
    // stdio locks the stream, so marks from the render thread do not mix into a slice line.
    std::fprintf(file_, "%s %lld %lld\n", name, static_cast<long long>(clockNs(CLOCK_MONOTONIC)),
                 static_cast<long long>(clockNs(CLOCK_PROCESS_CPUTIME_ID)));
    std::fflush(file_);
}

void PerformanceProbe::passEnded() {
    const qint64 cpu = clockNs(CLOCK_THREAD_CPUTIME_ID);
    if (passStartCpuNs_ >= 0 && cpu - passStartCpuNs_ >= shortestSliceNs) {
        std::fprintf(file_, "slice %lld %lld\n", static_cast<long long>(clockNs(CLOCK_MONOTONIC)),
                     static_cast<long long>(cpu - passStartCpuNs_));
        std::fflush(file_);
    }
    // Read again so that writing the line is not charged to the next pass.
    passStartCpuNs_ = clockNs(CLOCK_THREAD_CPUTIME_ID);
}

}  // namespace quorvel

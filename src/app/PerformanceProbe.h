#pragma once

#include <QObject>

#include <cstdio>
#include <memory>

namespace quorvel {

// Timing marks for the benchmarks in bench/, written to the file that the
// environment variable QUORVEL_PROBE names; without it nothing is measured.
// Each line is one of
//   "<mark> <monotonic ns> <process CPU ns>"   (marks such as "frame", "loaded";
//                                              the application marks "swap" at every frame)
//   "slice <monotonic ns> <CPU ns>"            (a pass of the GUI thread's event loop)
// where the monotonic time is CLOCK_MONOTONIC, so a reading process can set it
// against its own clock. A pass is the GUI thread's work between two moments
// its event loop is ready to wait, counted in the thread's own CPU time (a busy
// machine does not lengthen it); only passes of at least a millisecond are written.
class PerformanceProbe final : public QObject {
    Q_OBJECT

public:
    static constexpr const char* environmentVariable = "QUORVEL_PROBE";
    static constexpr qint64 shortestSliceNs = 1000000;

    // Null unless the variable names a file that could be created. Call on the
    // GUI thread once the application object exists.
    static std::unique_ptr<PerformanceProbe> fromEnvironment();
    ~PerformanceProbe() override;

    // From any thread.
    void mark(const char* name);

private:
    explicit PerformanceProbe(std::FILE* file);
    void passEnded();

    std::FILE* const file_;
    qint64 passStartCpuNs_ = -1;
};

}  // namespace quorvel

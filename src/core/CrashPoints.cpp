/*
 * Holds one process-wide handler and calls it, on the reaching thread, at each named moment.
 */
#include "CrashPoints.h"

#include <atomic>

namespace quorvel::CrashPoints {

namespace {

std::atomic<Handler> installed{nullptr};

}  // namespace

void setHandler(Handler handler) {
    installed.store(handler, std::memory_order_release);
}

void reach(const char* moment) {
    // Loaded once into a local, so the pointer tested is the one called.
    if (const Handler handler = installed.load(std::memory_order_acquire)) handler(moment);
}

}  // namespace quorvel::CrashPoints

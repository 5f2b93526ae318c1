#pragma once

// CI runs every benchmark once in a short mode (QUORVEL_BENCH_SHORT set, see
// bench/CMakeLists.txt): a run or two over small inputs, so that none stops
// working unseen. Its figures mean nothing; the full runs give the README's.

#include <cstdlib>

namespace quorvel::bench {

inline bool isShort() {
    static const bool enabled = std::getenv("QUORVEL_BENCH_SHORT") != nullptr;
    return enabled;
}

// `full` in a real run, `small` in the short mode.
template <class T>
T brief(T full, T small) {
    return isShort() ? small : full;
}

}  // namespace quorvel::bench

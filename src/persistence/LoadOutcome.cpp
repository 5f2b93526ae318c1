/*
 * Compares two load outcomes by kind, then by the payload that kind uses.
 */
#include "LoadOutcome.h"

namespace quorvel {

bool operator==(const LoadOutcome& a, const LoadOutcome& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case LoadOutcome::Kind::Clean:
            return true;
        case LoadOutcome::Kind::Partial:
            return a.recovered == b.recovered && a.skipped == b.skipped;
        case LoadOutcome::Kind::Reset:
            return a.backupPath == b.backupPath;
    }
    // Reached only when the kind holds a value outside the enumeration.
    return false;
}

}  // namespace quorvel

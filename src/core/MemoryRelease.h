#pragma once

namespace quorvel {

// Hands the heap's free pages back to the system. After a large piece of work
// (a big file read, many records encoded) glibc keeps what was freed in its
// arenas, scattered between what lives on, and the resident size would stay
// at its peak. Walks every arena: call it off the GUI thread, after such work.
void releaseFreedMemory();

// Records encoded or decoded at once from which a release is worth its walk.
inline constexpr long largeWorkRecords = 100;

}  // namespace quorvel

#pragma once

namespace quorvel {

// Named moments of a download's delivery at which a test program ends the
// process, to show what a crash right there leaves behind. The application
// never sets a handler, so reaching a moment does nothing.
namespace CrashPoints {

using Handler = void (*)(const char* moment);

// Set once, before any job runs; reached from any thread.
void setHandler(Handler handler);
void reach(const char* moment);

}  // namespace CrashPoints
}  // namespace quorvel

#pragma once

// The preferences that every download's run reads, as against one download's
// own choices (DownloadOptions): the settings keep them and each job is handed
// them whole, so a new one passes through no relay on its way to the command
// line.
//
// One row per preference: its type, its name (also its key in "settings.json")
// and its default. The settings' reader and writer and the tests of every key
// walk the rows, so a row is all the plumbing a new preference needs; what it
// does is the command line's or the job's rule, and its switch one line on the
// Settings screen.
#define QUORVEL_DOWNLOAD_PREFERENCES(ROW)                                      \
    /* delivered videos are converted to a form editing applications accept */ \
    ROW(bool, editorCompatibleVideo, false)

namespace quorvel {

struct DownloadPreferences {
#define QUORVEL_DECLARE_PREFERENCE(type, name, fallback) type name = fallback;
    QUORVEL_DOWNLOAD_PREFERENCES(QUORVEL_DECLARE_PREFERENCE)
#undef QUORVEL_DECLARE_PREFERENCE

    friend bool operator==(const DownloadPreferences&, const DownloadPreferences&) = default;
};

}  // namespace quorvel

#pragma once

#include <QString>
#include <QtGlobal>

#include <optional>

namespace quorvel {

// How one state file loaded, for the data-recovery notice.
struct LoadOutcome {
    enum class Kind {
        // Read whole, or read in a legacy form and migrated; also the value before any load.
        Clean,
        // The list was read; `skipped` elements could not be read, `recovered` were kept.
        Partial,
        // Nothing could be read; the file was set aside at `backupPath` (absent when it
        // could not be moved) and an empty list or default settings took its place.
        Reset,
    };

    Kind kind = Kind::Clean;
    qint64 recovered = 0;               // Partial only
    qint64 skipped = 0;                 // Partial only
    std::optional<QString> backupPath;  // Reset only

    static LoadOutcome clean() { return {}; }
    static LoadOutcome partial(qint64 recovered, qint64 skipped) { return {Kind::Partial, recovered, skipped, {}}; }
    static LoadOutcome reset(std::optional<QString> backupPath) { return {Kind::Reset, 0, 0, std::move(backupPath)}; }

    bool isClean() const { return kind == Kind::Clean; }

    // The same case with equal payloads; fields of other cases don't count.
    friend bool operator==(const LoadOutcome& a, const LoadOutcome& b);
};

// One outcome per state file; every field starts clean.
struct LoadOutcomes {
    LoadOutcome items;  // "queue.json"
    LoadOutcome channels;
    LoadOutcome settings;
    LoadOutcome library;

    bool isClean() const { return items.isClean() && channels.isClean() && settings.isClean() && library.isClean(); }
    friend bool operator==(const LoadOutcomes&, const LoadOutcomes&) = default;
};

}  // namespace quorvel

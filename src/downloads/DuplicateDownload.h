#pragma once

#include "DownloadItem.h"
#include "DownloadQuality.h"
#include "LibraryEntry.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

// Whether the queue already holds a link, and whether that copy gives the very
// output the user is setting up (same quality, audio format and trim range).
struct DuplicateDownload {
    // How far the existing copy has come.
    struct State {
        enum class Kind { paused, inProgress, downloaded };
        Kind kind = Kind::inProgress;
        double progress = 0;  // paused only

        static State paused(double progress) { return {Kind::paused, progress}; }
        static State inProgress() { return {Kind::inProgress, 0}; }
        static State downloaded() { return {Kind::downloaded, 0}; }
        friend bool operator==(const State& a, const State& b) {
            return a.kind == b.kind && (a.kind != Kind::paused || a.progress == b.progress);
        }
    };

    struct Candidate {
        QUuid id;
        QString title;
        DownloadQuality quality;
        std::optional<AudioFormat> audioFormat;  // audio-only items only; mp3 when the item has none
        std::optional<QString> trimRange;
        State state;

        explicit Candidate(const DownloadItem& item);
        // A finished download the library keeps: its output as far as the file
        // tells it (audio by its format, video by its height, else Best).
        explicit Candidate(const LibraryEntry& entry);
        friend bool operator==(const Candidate& a, const Candidate& b) = default;
    };

    Candidate existing;
    bool isSameOutput = false;
    // The existing copy is one the library keeps and the queue no longer holds.
    bool inLibrary = false;

    bool blocksDownload() const { return isSameOutput; }
    // "1080p", "1440p", "Audio (FLAC)".
    QString existingOutputLabel() const;

    friend bool operator==(const DuplicateDownload& a, const DuplicateDownload& b) = default;

    // The queue items (in queue order) that hold the same link, failed ones excluded.
    static QList<Candidate> candidates(const QString& link, const QList<DownloadItem>& items);
    // The same, with each item's duplicate key given row for row (as the engine
    // keeps them), so no link but the one asked about is read again.
    static QList<Candidate> candidates(const QString& link, const QList<DownloadItem>& items,
                                       const QList<QString>& keys);
    // The one copy to tell the user about: same output wins over progress, and
    // among equals an unfinished copy wins over a finished one.
    static std::optional<DuplicateDownload> resolve(const QList<Candidate>& candidates, const DownloadQuality& quality,
                                                    AudioFormat audioFormat, std::optional<double> trimIn,
                                                    std::optional<double> trimOut);
    // The same, and when no queue item gives the same output, the newest of the
    // library's copies of the link (newest first) that the queue no longer holds
    // and that gives it as far as can be told: audio in the chosen format, or
    // video, and uncut, for a download that is not cut either.
    static std::optional<DuplicateDownload> resolve(const QList<Candidate>& candidates,
                                                    const QList<LibraryEntry>& libraryCopies,
                                                    const DownloadQuality& quality, AudioFormat audioFormat,
                                                    std::optional<double> trimIn, std::optional<double> trimOut);

    // The duplicate key of a link (WebLink::duplicateKey).
    static QString normalizeURL(const QString& link);
    // The duplicate key of each item's link, row for row.
    static QList<QString> keysOf(const QList<DownloadItem>& items);
};

}  // namespace quorvel

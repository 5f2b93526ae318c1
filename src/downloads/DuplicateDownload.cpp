/*
 * Finds out whether a wanted download already exists in the queue or in the library. Queue items
 * are matched to the link by normalised key and reduced to candidates, which resolve() compares by
 * quality, audio format and cut. A queue item with the same output wins, then an untrimmed library
 * copy, then a queue item with a different output; the flags in the result tell these cases apart.
 */
#include "DuplicateDownload.h"

#include "DownloadFormat.h"
#include "WebLink.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

namespace {

QString trimmedLink(const QString& text) {
    return text.trimmed();  // QString::trimmed drops blanks and line breaks, Unicode ones included
}

// Prefers the first candidate that is not yet downloaded, and takes the first of the list if all
// are. Downloaded, paused, in progress gives the paused one.
std::optional<DuplicateDownload::Candidate> bestOf(const QList<DuplicateDownload::Candidate>& list) {
    if (list.isEmpty()) return std::nullopt;
    for (const auto& candidate : list) {
        if (candidate.state.kind != DuplicateDownload::State::Kind::downloaded) return candidate;
    }
    return list.first();
}

}  // namespace

DuplicateDownload::Candidate::Candidate(const DownloadItem& item)
    : id(item.id),
      title(item.displayTitle()),
      quality(item.options.quality),
      trimRange(DownloadFormat::trimRange(item.options.trimIn, item.options.trimOut)) {
    // Stays empty for video, which the comparison in resolve() relies on; an audio item without a
    // format counts as mp3.
    if (item.options.isAudioOnly()) audioFormat = item.options.audioFormat.value_or(AudioFormat::mp3);
    switch (item.status.kind) {
        case DownloadStatus::Kind::paused:
            state = State::paused(item.status.progress.value_or(0));
            break;
        case DownloadStatus::Kind::completed:
            state = State::downloaded();
            break;
        // Covers every status but paused and completed; candidates() has already dropped the
        // unsuccessful ones.
        default:
            state = State::inProgress();
            break;
    }
}

DuplicateDownload::Candidate::Candidate(const LibraryEntry& entry)
    : id(entry.id), title(entry.title), state(State::downloaded()) {
    if (entry.kind == LibraryMediaKind::audio) {
        quality = DownloadQuality::audioOnly();
        // The format is read off the file name: `song.live.M4A` has the suffix `M4A`, looked up as
        // `m4a`.
        audioFormat = fromRawValue<AudioFormat>(QFileInfo(entry.filePath).suffix().toLower());
    } else {
        // A height of 1080 gives custom(1080); a missing, zero or negative one gives best().
        quality = entry.height && *entry.height > 0 ? DownloadQuality::custom(*entry.height) : DownloadQuality::best();
    }
}

QString DuplicateDownload::existingOutputLabel() const {
    if (existing.quality.kind != DownloadQuality::Kind::audioOnly) return existing.quality.shortName();
    const QString format = rawValue(existing.audioFormat.value_or(AudioFormat::mp3)).toUpper();
    return QCoreApplication::translate("DuplicateDownload", "Audio (%1)").arg(format);
}

QList<DuplicateDownload::Candidate> DuplicateDownload::candidates(const QString& link,
                                                                  const QList<DownloadItem>& items) {
    return candidates(link, items, keysOf(items));
}

QList<DuplicateDownload::Candidate> DuplicateDownload::candidates(const QString& link, const QList<DownloadItem>& items,
                                                                  const QList<QString>& keys) {
    // `keys` runs parallel to `items`, one key per row in the same order, so a caller that keeps
    // the keys need not compute them again.
    Q_ASSERT(keys.size() == items.size());
    QList<Candidate> result;
    const QString trimmed = trimmedLink(link);
    if (trimmed.isEmpty()) return result;
    const QString key = normalizeURL(trimmed);
    // Results keep the queue's order, which decides between equals in bestOf().
    for (qsizetype row = 0; row < items.size(); ++row) {
        const DownloadItem& item = items.at(row);
        if (keys.at(row) != key || item.status.isUnsuccessful()) continue;
        result.append(Candidate(item));
    }
    return result;
}

std::optional<DuplicateDownload> DuplicateDownload::resolve(const QList<Candidate>& candidates,
                                                            const DownloadQuality& quality, AudioFormat audioFormat,
                                                            std::optional<double> trimIn,
                                                            std::optional<double> trimOut) {
    if (candidates.isEmpty()) return std::nullopt;
    const bool wantsAudio = quality.kind == DownloadQuality::Kind::audioOnly;
    const std::optional<QString> wantedTrim = DownloadFormat::trimRange(trimIn, trimOut);
    const auto sameAudio = [&](const Candidate& candidate) {
        return wantsAudio ? candidate.audioFormat && *candidate.audioFormat == audioFormat
                          : !candidate.audioFormat.has_value();
    };

    QList<Candidate> sameOutput;
    for (const auto& candidate : candidates) {
        if (candidate.quality == quality && sameAudio(candidate) && candidate.trimRange == wantedTrim)
            sameOutput.append(candidate);
    }
    // Take a running 720 video followed by a paused 1080 one, both uncut. A request for uncut 1080
    // gets the paused item with true; a request for audio matches neither and gets the running
    // item with false.
    if (auto best = bestOf(sameOutput)) return DuplicateDownload{*best, true};
    return DuplicateDownload{*bestOf(candidates), false};
}

// Neither list is checked against a link here, so the caller must pass only what belongs to the
// wanted one.
std::optional<DuplicateDownload> DuplicateDownload::resolve(const QList<Candidate>& candidates,
                                                            const QList<LibraryEntry>& libraryCopies,
                                                            const DownloadQuality& quality, AudioFormat audioFormat,
                                                            std::optional<double> trimIn,
                                                            std::optional<double> trimOut) {
    std::optional<DuplicateDownload> inQueue = resolve(candidates, quality, audioFormat, trimIn, trimOut);
    if (inQueue && inQueue->isSameOutput) return inQueue;
    // What a copy was cut to is not kept, so only a whole copy answers a whole download.
    if (DownloadFormat::trimRange(trimIn, trimOut)) return inQueue;
    const bool wantsAudio = quality.kind == DownloadQuality::Kind::audioOnly;
    for (const LibraryEntry& copy : libraryCopies) {
        // A copy whose id is among the candidates has already been weighed as a queue item.
        const bool queued = std::any_of(candidates.cbegin(), candidates.cend(),
                                        [&](const Candidate& candidate) { return candidate.id == copy.id; });
        if (queued || copy.wasTrimmed) continue;
        const Candidate found(copy);
        // Audio needs the same format, while for video the height is not compared: a 720 copy also
        // answers a request for 1080.
        const bool sameKind =
            wantsAudio ? found.audioFormat == audioFormat : found.quality.kind != DownloadQuality::Kind::audioOnly;
        if (sameKind) return DuplicateDownload{found, true, true};
    }
    return inQueue;
}

// Both sides of the comparison, the link and the queue items, must get their key here.
QString DuplicateDownload::normalizeURL(const QString& link) {
    return WebLink::duplicateKey(link);
}

QList<QString> DuplicateDownload::keysOf(const QList<DownloadItem>& items) {
    QList<QString> keys;
    keys.reserve(items.size());
    for (const DownloadItem& item : items) keys.append(normalizeURL(item.url));
    return keys;
}

}  // namespace quorvel

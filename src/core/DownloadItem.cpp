/*
 * Converts a queue entry, its status and its editor-conversion outcome to JSON and back, and
 * derives answers such as whether a job runs or how far it is from the stored fields. A status is
 * one kind plus payload fields that only some kinds use, so comparing, reading and writing each
 * switch on the kind, and those three switches must agree on which fields belong to it.
 * DownloadItem::fromJson passes its options, status and outcome to the readers of those types and
 * looks for a failure once, at the end. Writers leave absent values out, and readers treat a
 * missing optional key as absent or as a default.
 */
#include "DownloadItem.h"

#include "DownloadFormat.h"
#include "WebLink.h"

#include <QFileInfo>

#include <array>

namespace quorvel {

namespace {

using Kind = DownloadStatus::Kind;

// Indexed by the numeric value of Kind, so the order must follow the enum's declaration: index 2
// is "downloading" because Kind::downloading is the third enumerator. The names are also the
// stored JSON tags, so renaming one makes kindFromName() reject entries saved under the old name.
const std::array<const char*, 12> kKindNames = {
    "queued",   "fetchingMetadata", "downloading", "retryingFallback", "pausing", "paused",
    "trimming", "merging",          "converting",  "completed",        "failed",  "trimFailed",
};

using Json::key;

}  // namespace

// The numbers travel beside the finished text, so progressValue() and floored() can use them
// without reading the message.
DownloadStatus DownloadStatus::secondAttempt(const ProgressDetail& reading) {
    return retryingFallback(QStringLiteral("Second attempt ") + DownloadFormat::summary(reading), reading.progress,
                            reading.totalBytes, reading.speedBps, reading.etaSeconds);
}

// Names the kinds at rest and counts the others as active, so queued and pausing are active
// although isRunning() is false for both. A kind added to the enum would be active here and not
// running there until it is listed.
bool DownloadStatus::isActive() const {
    switch (kind) {
        case Kind::paused:
        case Kind::completed:
        case Kind::failed:
        case Kind::trimFailed:
            return false;
        default:
            return true;
    }
}

// isPausable() returns this result too, so listing a kind here also makes it pausable. An entry
// that is already pausing is left out and cannot be paused a second time.
bool DownloadStatus::isRunning() const {
    switch (kind) {
        case Kind::fetchingMetadata:
        case Kind::downloading:
        case Kind::retryingFallback:
        case Kind::trimming:
        case Kind::merging:
        case Kind::converting:
            return true;
        default:
            return false;
    }
}

// Not the opposite of isActive(): paused is the one kind that is neither active nor terminal,
// since nothing runs but the entry is not finished.
bool DownloadStatus::isTerminal() const {
    return kind == Kind::completed || kind == Kind::failed || kind == Kind::trimFailed;
}

std::optional<double> DownloadStatus::progressValue() const {
    switch (kind) {
        case Kind::downloading:
        case Kind::retryingFallback:
        case Kind::pausing:
        case Kind::paused:
            // Can still be empty for retryingFallback, whose progress is optional.
            return progress;
        case Kind::completed:
        case Kind::trimFailed:
            // A failed trim counts as full because the download before it was complete; only the
            // cut went wrong.
            return 1.0;
        // converting ends up here as well, so the fraction it may carry is not reported by this
        // method.
        default:
            return std::nullopt;
    }
}

DownloadStatus DownloadStatus::floored(double fraction) const {
    // Written as a negation so that NaN, for which every comparison is false, is turned away
    // together with zero and negative fractions.
    if (!(fraction > 0)) return *this;
    switch (kind) {
        case Kind::downloading:
        case Kind::pausing:
        case Kind::paused:
        case Kind::retryingFallback: {
            // retryingFallback without progress stays without it.
            if (!progress) return *this;
            DownloadStatus raised = *this;
            // With progress 0.30 and a fraction of 0.45 the copy gets 0.45; with progress 0.60 it
            // keeps 0.60. The status itself is not changed, so the caller has to use the returned
            // one.
            if (*progress <= fraction) raised.progress = fraction;
            return raised;
        }
        // Includes converting, whose own progress is left as it is.
        default:
            return *this;
    }
}

QString DownloadStatus::kindName(Kind kind) {
    // The value indexes the table directly, so it has to be one of the declared enumerators.
    return key(kKindNames[static_cast<size_t>(kind)]);
}

// The match is exact and case-sensitive, and the position found is the enum value. An unknown name
// gives nullopt, which fromJson() turns into an error.
std::optional<DownloadStatus::Kind> DownloadStatus::kindFromName(const QString& name) {
    for (size_t i = 0; i < kKindNames.size(); ++i)
        if (name == QLatin1String(kKindNames[i])) return static_cast<Kind>(i);
    return std::nullopt;
}

// Fields the kind does not use are skipped, so leftovers in them cannot make two statuses differ:
// two merging statuses are equal whatever their progress holds. Numbers are compared exactly, so
// the smallest change in speed makes two downloading statuses unequal.
bool operator==(const DownloadStatus& a, const DownloadStatus& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case Kind::downloading:
            return a.progress == b.progress && a.totalBytes == b.totalBytes && a.speedBps == b.speedBps &&
                   a.etaSeconds == b.etaSeconds;
        case Kind::retryingFallback:
            return a.message == b.message && a.progress == b.progress && a.totalBytes == b.totalBytes &&
                   a.speedBps == b.speedBps && a.etaSeconds == b.etaSeconds;
        case Kind::pausing:
        case Kind::paused:
        case Kind::converting:
            return a.progress == b.progress;
        case Kind::failed:
        case Kind::trimFailed:
            return a.message == b.message;
        default:
            return true;
    }
}

// Reads the tag first, because the tag decides which payload keys are looked at and which of them
// are required. Keys that belong to another kind are ignored.
JsonResult<DownloadStatus> DownloadStatus::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    const QString name = r.required(key("kind"), Json::toText);
    // Checked before the name is looked up, so a missing tag gives the reader's own error and not
    // the one for an unknown kind.
    if (!r.ok()) return r.error();
    const auto parsedKind = kindFromName(name);
    if (!parsedKind)
        return JsonError::dataCorrupted(QStringLiteral("Unknown status kind \"%1\".").arg(name)).under(key("kind"));

    DownloadStatus s{*parsedKind};
    switch (s.kind) {
        case Kind::downloading:
            s.progress = r.required(key("progress"), Json::toNumber);
            s.totalBytes = r.optional(key("totalBytes"), Json::toInteger);
            s.speedBps = r.optional(key("speedBps"), Json::toNumber);
            s.etaSeconds = r.optional(key("etaSeconds"), Json::toInteger);
            break;
        case Kind::retryingFallback:
            s.message = r.required(key("message"), Json::toText);
            s.progress = r.optional(key("progress"), Json::toNumber);
            s.totalBytes = r.optional(key("totalBytes"), Json::toInteger);
            s.speedBps = r.optional(key("speedBps"), Json::toNumber);
            s.etaSeconds = r.optional(key("etaSeconds"), Json::toInteger);
            break;
        case Kind::pausing:
        case Kind::paused:
            s.progress = r.required(key("progress"), Json::toNumber);
            break;
        case Kind::converting:
            s.progress = r.optional(key("progress"), Json::toNumber);
            break;
        case Kind::failed:
        case Kind::trimFailed:
            s.message = r.required(key("message"), Json::toText);
            break;
        default:
            break;
    }
    // One check serves all the payload reads above, because the reader keeps a failure until it is
    // asked for.
    if (!r.ok()) return r.error();
    return s;
}

QJsonObject DownloadStatus::toJson() const {
    QJsonObject o{{key("kind"), kindName(kind)}};
    switch (kind) {
        case Kind::downloading:
            // Always written, with 0.0 standing in for an absent value, because fromJson()
            // requires the key for this kind. The same holds for pausing and paused below.
            o.insert(key("progress"), progress.value_or(0.0));
            Json::insertOptional(o, key("totalBytes"), totalBytes);
            Json::insertOptional(o, key("speedBps"), speedBps);
            Json::insertOptional(o, key("etaSeconds"), etaSeconds);
            break;
        case Kind::retryingFallback:
            o.insert(key("message"), message);
            Json::insertOptional(o, key("progress"), progress);
            Json::insertOptional(o, key("totalBytes"), totalBytes);
            Json::insertOptional(o, key("speedBps"), speedBps);
            Json::insertOptional(o, key("etaSeconds"), etaSeconds);
            break;
        case Kind::pausing:
        case Kind::paused:
            o.insert(key("progress"), progress.value_or(0.0));
            break;
        case Kind::converting:
            Json::insertOptional(o, key("progress"), progress);
            break;
        case Kind::failed:
        case Kind::trimFailed:
            o.insert(key("message"), message);
            break;
        default:
            break;
    }
    return o;
}

// The key names the case and its value is the payload, so the object must hold exactly one of the
// two keys. Other keys are not counted.
JsonResult<EditorConversionOutcome> EditorConversionOutcome::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    const bool converted = object.value().contains(key("converted"));
    const bool kept = object.value().contains(key("keptOriginal"));
    // Equal flags mean that both keys are there or neither is.
    if (converted == kept)
        return JsonError::dataCorrupted(QStringLiteral("Invalid number of keys found, expected one."));

    const QString caseKey = converted ? key("converted") : key("keptOriginal");
    auto payload = Json::readRequired(object.value(), caseKey, Json::toObject);
    if (!payload) return payload.error();
    // For this case the payload only has to be an object; its contents are not read.
    if (converted) return EditorConversionOutcome::converted();

    Json::ObjectReader r(payload.value());
    auto outcome = keptOriginal(r.optional(key("codec"), Json::toText), r.required(key("reason"), Json::toText));
    // The reader knows only the payload, so the case key is added to show where in the outer
    // object the failure lies.
    if (!r.ok()) return r.error().under(caseKey);
    return outcome;
}

QJsonObject EditorConversionOutcome::toJson() const {
    // The empty object is needed: fromJson() asks for an object under the key even though this
    // case has nothing to store.
    if (kind == Kind::converted) return QJsonObject{{key("converted"), QJsonObject()}};
    QJsonObject payload{{key("reason"), reason}};
    Json::insertOptional(payload, key("codec"), codec);
    return QJsonObject{{key("keptOriginal"), payload}};
}

DownloadItem DownloadItem::make(DownloadItem fields) {
    // A path given by the caller wins over the metadata's.
    if (!fields.localThumbnailPath && fields.metadata) fields.localThumbnailPath = fields.metadata->localThumbnailPath;
    // Both subtitle results are cleared even if the caller set them. fromJson() does not go
    // through make(), so stored results survive loading.
    fields.subtitlesMissing = false;
    fields.subtitlesSpokenLanguage.reset();
    return fields;
}

QString DownloadItem::displayTitle() const {
    return title.value_or(shownURL());
}

QString DownloadItem::shownURL() const {
    return WebLink::shownForm(url);
}

// The tests on fields come first, so the disk is asked only for a failed trim that has a bound and
// a path.
bool DownloadItem::canRetryTrim() const {
    if (status.kind != DownloadStatus::Kind::trimFailed || !hasTrim()) return false;
    if (!filePath || filePath->isEmpty()) return false;
    const QFileInfo info(*filePath);
    return info.exists() && info.size() > 0;
}

// False when the quality sets no limit or the delivered height is unknown. With a limit of 1080, a
// height of 720 gives true and 1080 gives false.
bool DownloadItem::deliveredBelowRequest() const {
    const auto limit = options.quality.ceilingHeight();
    if (!limit || !deliveredHeight) return false;
    return *deliveredHeight < *limit;
}

JsonResult<DownloadItem> DownloadItem::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    // The default initialisers create a fresh id and the current time here; both are replaced by
    // the reads below.
    DownloadItem item;
    item.id = r.required(key("id"), Json::toUuid);
    item.url = r.required(key("url"), Json::toText);
    item.title = r.optional(key("title"), Json::toText);
    item.source = r.optional(key("source"), Json::toText);
    item.duration = r.optional(key("duration"), Json::toNumber);
    item.thumbnailURL = r.optional(key("thumbnailURL"), Json::toText);
    item.localThumbnailPath = r.optional(key("localThumbnailPath"), Json::toText);
    // The options sit beside the item's own keys, not in a nested object, so they share this
    // reader. Strict mode makes a missing quality or a value of the wrong kind fail the whole
    // item.
    item.options = DownloadOptions::readFrom(r, true);
    item.status = r.required(key("status"), DownloadStatus::fromJson);
    item.filePath = r.optional(key("filePath"), Json::toText);
    item.totalBytes = r.optional(key("totalBytes"), Json::toInteger);
    item.metadata = r.optional(key("metadata"), VideoMetadata::fromJson);
    // An entry stored without a creation time takes the time of loading.
    item.createdAt = r.optional(key("createdAt"), Json::toDate).value_or(Timestamp::now());
    item.usedFallback = r.optional(key("usedFallback"), Json::toBool).value_or(false);
    item.lastProgress = r.optional(key("lastProgress"), Json::toNumber);
    item.sponsorBlockSkipped = r.optional(key("sponsorBlockSkipped"), Json::toBool).value_or(false);
    item.subtitlesMissing = r.optional(key("subtitlesMissing"), Json::toBool).value_or(false);
    // Read leniently, as is editorConversion: a malformed value counts as absent and does not cost
    // the user the whole entry.
    item.subtitlesSpokenLanguage = r.lenient(key("subtitlesSpokenLanguage"), Json::toText);
    item.deliveredHeight = r.optional(key("deliveredHeight"), Json::toInteger);
    item.editorConversion = r.lenient(key("editorConversion"), EditorConversionOutcome::fromJson);
    // Nothing above stops at a failure, so the half-filled item must not be returned before this
    // check.
    if (!r.ok()) return r.error();
    return item;
}

QJsonObject DownloadItem::toJson() const {
    QJsonObject o;
    o.insert(key("id"), Json::fromUuid(id));
    o.insert(key("url"), url);
    Json::insertOptional(o, key("title"), title);
    Json::insertOptional(o, key("source"), source);
    Json::insertOptional(o, key("duration"), duration);
    Json::insertOptional(o, key("thumbnailURL"), thumbnailURL);
    Json::insertOptional(o, key("localThumbnailPath"), localThumbnailPath);
    // Writes straight into the same object, so an option's key must not equal one of the item's
    // own.
    options.insertInto(o);
    o.insert(key("status"), status.toJson());
    Json::insertOptional(o, key("filePath"), filePath);
    Json::insertOptional(o, key("totalBytes"), totalBytes);
    Json::insertOptional(o, key("metadata"), metadata, [](const VideoMetadata& m) { return m.toJson(); });
    o.insert(key("createdAt"), Json::fromDate(createdAt));
    o.insert(key("usedFallback"), usedFallback);
    Json::insertOptional(o, key("lastProgress"), lastProgress);
    o.insert(key("sponsorBlockSkipped"), sponsorBlockSkipped);
    Json::insertOptional(o, key("deliveredHeight"), deliveredHeight);
    Json::insertOptional(o, key("editorConversion"), editorConversion,
                         [](const EditorConversionOutcome& e) { return e.toJson(); });
    // Left out when false, which fromJson() also assumes for a missing key.
    if (subtitlesMissing) o.insert(key("subtitlesMissing"), true);
    Json::insertOptional(o, key("subtitlesSpokenLanguage"), subtitlesSpokenLanguage);
    return o;
}

}  // namespace quorvel

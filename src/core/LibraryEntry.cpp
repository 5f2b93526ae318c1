/*
 * Builds library records from two sources, a completed download or an imported file, then
 * searches, moves and stores them. A download is turned away unless it completed with a file path,
 * while an import is taken as it comes, with its kind, duration and height from the probe. The
 * caller supplies the time of adding and, if known, the file size. toJson and fromJson use the
 * same keys, so the two must change together.
 */
#include "LibraryEntry.h"

#include "SourceSite.h"
#include "TextSearch.h"

#include <QFileInfo>

namespace quorvel {

namespace {

using Json::key;

// Where a file name's extension starts; a leading dot (a hidden file's name)
// and a trailing dot start none.
qsizetype extensionDot(const QString& fileName) {
    // With the last dot at index 0 (".bashrc") or at the end ("clip.") the result is -1, as it is
    // with no dot at all; "a.tar.gz" gives 5, so only "gz" counts as the extension.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 && dot < fileName.size() - 1 ? dot : -1;
}

QString fileExtensionOf(const QString& path) {
    // The folders go first, so a dot in a folder's name isn't taken for the start of an extension.
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = extensionDot(name);
    return dot < 0 ? QString() : name.mid(dot + 1);
}

}  // namespace

// toJson stores these words under "kind", so changing one changes the stored form.
QString rawValue(LibraryMediaKind kind) {
    return kind == LibraryMediaKind::video ? QStringLiteral("video") : QStringLiteral("audio");
}

template <>
const QList<LibraryMediaKind>& allCases<LibraryMediaKind>() {
    static const QList<LibraryMediaKind> list{LibraryMediaKind::video, LibraryMediaKind::audio};
    return list;
}

LibraryMediaKind LibraryEntry::kindOf(const DownloadItem& item) {
    // The extension is lowered before the lookup, so "Song.MP3" is looked up as "mp3". An item
    // without a path is judged by its quality alone.
    const bool audioFile =
        item.filePath && fromRawValue<AudioFormat>(fileExtensionOf(*item.filePath).toLower()).has_value();
    return item.options.quality == DownloadQuality::audioOnly() || audioFile ? LibraryMediaKind::audio
                                                                             : LibraryMediaKind::video;
}

std::optional<LibraryEntry> LibraryEntry::fromCompleted(const DownloadItem& item, std::optional<qint64> fileSize,
                                                        Timestamp addedAt) {
    if (item.status.kind != DownloadStatus::Kind::completed || !item.filePath || item.filePath->isEmpty())
        return std::nullopt;

    LibraryEntry entry;
    // The entry keeps the download's id, whereas an import gets a fresh one.
    entry.id = item.id;
    entry.title = item.title.value_or(item.url);
    entry.sourceURL = item.url;
    entry.site = SourceSite::host(item.url);
    entry.channel = item.metadata ? item.metadata->uploader : std::nullopt;
    // The item's own duration wins; the metadata's fills in only when the item has none.
    entry.duration = item.duration ? item.duration : (item.metadata ? item.metadata->duration : std::nullopt);
    entry.filePath = *item.filePath;
    // Stays absent when neither the caller nor the item knows the size.
    entry.fileSize = fileSize ? fileSize : item.totalBytes;
    entry.kind = kindOf(item);
    entry.height = item.deliveredHeight;
    entry.wasTrimmed = item.hasTrim();
    entry.addedAt = addedAt;
    return entry;
}

LibraryEntry LibraryEntry::fromImportedFile(const QUrl& fileUrl, const MediaProbeResult& probe,
                                            std::optional<qint64> fileSize, Timestamp addedAt) {
    const QString path = fileUrl.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = extensionDot(name);

    LibraryEntry entry;
    entry.id = QUuid::createUuid();
    // Only the last extension goes: "Trip.part1.mp4" becomes "Trip.part1", and a hidden file's
    // name stays whole.
    entry.title = dot < 0 ? name : name.left(dot);
    entry.duration = probe.duration;
    entry.filePath = path;
    entry.fileSize = fileSize;
    entry.kind = probe.kind;
    entry.height = probe.height;
    entry.wasTrimmed = false;
    entry.addedAt = addedAt;
    return entry;
}

LibraryEntry LibraryEntry::relocated(const QString& path, std::optional<qint64> newFileSize) const {
    LibraryEntry copy = *this;
    copy.filePath = path;
    if (newFileSize) copy.fileSize = newFileSize;
    return copy;
}

bool LibraryEntry::matches(const QString& query) const {
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty()) return true;
    // Query and fields are folded alike, or case and accents would still tell them apart. The
    // query is one piece: "alpha beta" doesn't find an entry titled "Alpha" whose channel is
    // "Beta".
    const QString needle = TextSearch::folded(trimmed);
    if (TextSearch::folded(title).contains(needle)) return true;
    if (channel && TextSearch::folded(*channel).contains(needle)) return true;
    return site && TextSearch::folded(*site).contains(needle);
}

JsonResult<LibraryEntry> LibraryEntry::fromJson(const QJsonValue& value) {
    auto object = Json::toObject(value);
    if (!object) return object.error();
    Json::ObjectReader r(object.value());
    LibraryEntry e;
    e.id = r.required(key("id"), Json::toUuid);
    e.title = r.required(key("title"), Json::toText);
    e.sourceURL = r.optional(key("sourceURL"), Json::toText);
    e.site = r.optional(key("site"), Json::toText);
    e.channel = r.optional(key("channel"), Json::toText);
    e.duration = r.optional(key("duration"), Json::toNumber);
    e.filePath = r.required(key("filePath"), Json::toText);
    e.fileSize = r.optional(key("fileSize"), Json::toInteger);
    e.kind = r.required(key("kind"), Json::toEnum<LibraryMediaKind>);
    e.height = r.optional(key("height"), Json::toInteger);
    e.wasTrimmed = r.required(key("wasTrimmed"), Json::toBool);
    e.addedAt = r.required(key("addedAt"), Json::toDate);
    // The reads above run on past a failure, so this one check decides whether the entry may be
    // returned. Read any new field before it.
    if (!r.ok()) return r.error();
    return e;
}

// Keys that fromJson requires are inserted unconditionally; the others go through insertOptional,
// matching its optional reads.
QJsonObject LibraryEntry::toJson() const {
    QJsonObject o;
    o.insert(key("id"), Json::fromUuid(id));
    o.insert(key("title"), title);
    Json::insertOptional(o, key("sourceURL"), sourceURL);
    Json::insertOptional(o, key("site"), site);
    Json::insertOptional(o, key("channel"), channel);
    Json::insertOptional(o, key("duration"), duration);
    o.insert(key("filePath"), filePath);
    Json::insertOptional(o, key("fileSize"), fileSize);
    o.insert(key("kind"), rawValue(kind));
    Json::insertOptional(o, key("height"), height);
    o.insert(key("wasTrimmed"), wasTrimmed);
    o.insert(key("addedAt"), Json::fromDate(addedAt));
    return o;
}

}  // namespace quorvel

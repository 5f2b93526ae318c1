#include "DeliveryRecord.h"

#include "AtomicFile.h"
#include "DownloadErrorPresenter.h"
#include "Graphemes.h"
#include "JobWorkspace.h"
#include "Json.h"
#include "Numeric.h"
#include "SmallFile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <limits>
#include <vector>

namespace quorvel {

namespace {

using Json::key;

// Far more than any record; a larger file is not one. The texts a record holds
// are bounded below so that even escaped character by character (six bytes
// each) they and the longest path stay well under it.
constexpr qint64 kLargestRecord = 64 * 1024;
constexpr qsizetype kLongestMessage = 2048;  // UTF-8 bytes of a failure sentence
constexpr qsizetype kLongestCodec = 128;
// ffprobe gives a picture's height as a C int.
constexpr qint64 kTallestPicture = std::numeric_limits<qint32>::max();
constexpr qint64 kNanosecondsPerSecond = 1'000'000'000;

// A text as a record keeps it: no NUL (the reader refuses one), and no longer
// than `limit` bytes of UTF-8.
QString recorded(const QString& text, qsizetype limit) {
    return Graphemes::leadingUtf8(QString(text).remove(QChar(u'\0')), limit);
}

bool holdsNul(const std::optional<QString>& text) {
    return text && text->contains(QChar(u'\0'));
}

// The whole record file: a regular file, not reached through a link, of at most
// kLargestRecord bytes. Absent for anything else.
std::optional<QByteArray> readRecordFile(const QString& path) {
    SmallFile::Read file = SmallFile::read(AT_FDCWD, QFile::encodeName(path).constData(), kLargestRecord);
    if (file.state != SmallFile::Read::State::read) return std::nullopt;
    return std::move(file.bytes);
}

// Whether an object anywhere in `json`, a document that parses, names a key
// twice. The parser keeps the last one; a record is never written so.
bool repeatsAKey(const QByteArray& json) {
    // One entry per open object (its keys so far) or array (none).
    std::vector<std::optional<QSet<QString>>> open;
    const qsizetype n = json.size();
    qsizetype i = 0;
    while (i < n) {
        const char c = json[i];
        if (c == '{' || c == '[') {
            open.push_back(c == '{' ? std::optional<QSet<QString>>(QSet<QString>{}) : std::nullopt);
            ++i;
        } else if (c == '}' || c == ']') {
            if (!open.empty()) open.pop_back();
            ++i;
        } else if (c == '"') {
            const qsizetype start = i++;
            while (i < n && json[i] != '"') i += json[i] == '\\' ? 2 : 1;
            ++i;
            qsizetype next = i;
            while (next < n && (json[next] == ' ' || json[next] == '\t' || json[next] == '\n' || json[next] == '\r'))
                ++next;
            if (next >= n || json[next] != ':' || open.empty() || !open.back()) continue;
            // Compared as the parser reads them, escapes resolved.
            const QByteArray quoted = json.mid(start, i - start);
            const QString name = QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString();
            if (open.back()->contains(name)) return true;
            open.back()->insert(name);
        } else {
            ++i;
        }
    }
    return false;
}

// Device and inode numbers use all 64 bits: kept as decimal text, exactly.
QString unsignedText(quint64 value) {
    return QString::number(value);
}

JsonResult<quint64> toUnsigned(const QJsonValue& value) {
    const JsonResult<QString> text = Json::toText(value);
    if (!text) return text.error();
    bool ok = false;
    const quint64 number = text.value().toULongLong(&ok);
    if (!ok || text.value() != QString::number(number))
        return JsonError::dataCorrupted(QStringLiteral("Not a decimal number: %1").arg(text.value()));
    return number;
}

}  // namespace

std::optional<QString> DeliveryRecord::write(const JobWorkspace& workspace) const {
    std::optional<EditorConversionOutcome> conversion = editorConversion;
    if (conversion) {
        conversion->reason = recorded(conversion->reason, kLongestMessage);
        if (conversion->codec) conversion->codec = recorded(*conversion->codec, kLongestCodec);
    }
    std::optional<QString> cutFailure;
    if (trimFailure) cutFailure = recorded(*trimFailure, kLongestMessage);
    QJsonObject o;
    o.insert(key("filePath"), filePath);
    o.insert(key("size"), file.size);
    o.insert(key("device"), unsignedText(file.device));
    o.insert(key("inode"), unsignedText(file.inode));
    o.insert(key("modifiedSeconds"), file.modifiedSeconds);
    o.insert(key("modifiedNanoseconds"), file.modifiedNanoseconds);
    o.insert(key("usedFallback"), usedFallback);
    o.insert(key("sponsorBlockSkipped"), sponsorBlockSkipped);
    // A height no picture has is left out, as the reader would refuse it.
    if (deliveredHeight && *deliveredHeight >= 0 && *deliveredHeight <= kTallestPicture)
        o.insert(key("deliveredHeight"), *deliveredHeight);
    Json::insertOptional(o, key("deliveredDuration"), deliveredDuration);
    if (conversion) o.insert(key("editorConversion"), conversion->toJson());
    Json::insertOptional(o, key("trimFailure"), cutFailure);
    const JsonResult<QByteArray> bytes = Json::writeCompact(o);
    if (!bytes) return bytes.error().description();
    if (const std::optional<QString> error = AtomicFile::write(workspace.deliveryRecordPath(), bytes.value()))
        return QStringLiteral("Could not note the delivery in %1: %2").arg(workspace.deliveryRecordPath(), *error);
    return std::nullopt;
}

std::optional<DeliveryRecord> DeliveryRecord::read(const JobWorkspace& workspace) {
    const std::optional<QByteArray> bytes = readRecordFile(workspace.deliveryRecordPath());
    // Written compact, it begins with its brace: no byte-order mark, no blank.
    if (!bytes || !bytes->startsWith('{')) return std::nullopt;
    const JsonResult<QJsonValue> parsed = Json::parse(*bytes);
    if (!parsed || !parsed.value().isObject() || repeatsAKey(*bytes)) return std::nullopt;

    Json::ObjectReader r(parsed.value().toObject());
    DeliveryRecord record;
    record.filePath = r.required(key("filePath"), Json::toText);
    record.file.size = r.required(key("size"), Json::toInteger);
    record.file.device = r.required(key("device"), toUnsigned);
    record.file.inode = r.required(key("inode"), toUnsigned);
    record.file.modifiedSeconds = r.required(key("modifiedSeconds"), Json::toInteger);
    record.file.modifiedNanoseconds = r.required(key("modifiedNanoseconds"), Json::toInteger);
    record.usedFallback = r.required(key("usedFallback"), Json::toBool);
    record.sponsorBlockSkipped = r.required(key("sponsorBlockSkipped"), Json::toBool);
    record.deliveredHeight = r.optional(key("deliveredHeight"), Json::toInteger);
    record.deliveredDuration = r.optional(key("deliveredDuration"), Json::toNumber);
    record.editorConversion = r.optional(key("editorConversion"), EditorConversionOutcome::fromJson);
    record.trimFailure = r.optional(key("trimFailure"), Json::toText);
    if (!r.ok()) return std::nullopt;
    // A NUL would end the path early, at another file than the one recorded.
    if (!record.filePath.startsWith(QLatin1Char('/')) || record.filePath.contains(QChar(u'\0'))) return std::nullopt;
    // Values the app never writes.
    if (record.file.size < 0 || record.file.modifiedNanoseconds < 0 ||
        record.file.modifiedNanoseconds >= kNanosecondsPerSecond)
        return std::nullopt;
    if (record.deliveredHeight && (*record.deliveredHeight < 0 || *record.deliveredHeight > kTallestPicture))
        return std::nullopt;
    if (record.deliveredDuration && !Numeric::mediaDuration(*record.deliveredDuration)) return std::nullopt;
    if (holdsNul(record.trimFailure)) return std::nullopt;
    if (record.editorConversion &&
        (holdsNul(record.editorConversion->reason) || holdsNul(record.editorConversion->codec)))
        return std::nullopt;
    return record;
}

bool DeliveryRecord::isInPlace() const {
    if (file.size <= 0) return false;
    const std::optional<FileIdentity> current = FileIdentity::of(filePath);
    return current && current->isSameFileAs(file);
}

JobEvent DeliveryRecord::event(const QUuid& id) const {
    if (trimFailure)
        return JobEvents::TrimFailed{id, filePath, usedFallback,
                                     DownloadErrorPresenter::trimFailureMessage(*trimFailure, filePath),
                                     deliveredDuration};
    // Whether the subtitles arrived was to be checked after the move: not known.
    return JobEvents::Completed{
        id, filePath, usedFallback, sponsorBlockSkipped, deliveredHeight, editorConversion, false, deliveredDuration};
}

}  // namespace quorvel

#include "DeliveryRecord.h"

#include "AtomicFile.h"
#include "DownloadErrorPresenter.h"
#include "JobWorkspace.h"
#include "Json.h"

#include <QFile>
#include <QJsonObject>

#include <sys/stat.h>

namespace quorvel {

namespace {

using Json::key;

// Far more than any record; a larger file is not one.
constexpr qint64 kLargestRecord = 64 * 1024;

}  // namespace

std::optional<QString> DeliveryRecord::write(const JobWorkspace& workspace) const {
    QJsonObject o;
    o.insert(key("filePath"), filePath);
    o.insert(key("size"), size);
    o.insert(key("usedFallback"), usedFallback);
    o.insert(key("sponsorBlockSkipped"), sponsorBlockSkipped);
    Json::insertOptional(o, key("deliveredHeight"), deliveredHeight);
    if (editorConversion) o.insert(key("editorConversion"), editorConversion->toJson());
    Json::insertOptional(o, key("trimFailure"), trimFailure);
    const JsonResult<QByteArray> bytes = Json::writeCompact(o);
    if (!bytes) return bytes.error().description();
    if (const std::optional<QString> error = AtomicFile::write(workspace.deliveryRecordPath(), bytes.value()))
        return QStringLiteral("Could not note the delivery in %1: %2").arg(workspace.deliveryRecordPath(), *error);
    return std::nullopt;
}

std::optional<DeliveryRecord> DeliveryRecord::read(const JobWorkspace& workspace) {
    QFile file(workspace.deliveryRecordPath());
    if (!file.open(QIODevice::ReadOnly) || file.size() > kLargestRecord) return std::nullopt;
    const JsonResult<QJsonValue> parsed = Json::parse(file.readAll());
    if (!parsed || !parsed.value().isObject()) return std::nullopt;

    Json::ObjectReader r(parsed.value().toObject());
    DeliveryRecord record;
    record.filePath = r.required(key("filePath"), Json::toText);
    record.size = r.required(key("size"), Json::toInteger);
    record.usedFallback = r.required(key("usedFallback"), Json::toBool);
    record.sponsorBlockSkipped = r.required(key("sponsorBlockSkipped"), Json::toBool);
    record.deliveredHeight = r.optional(key("deliveredHeight"), Json::toInteger);
    record.editorConversion = r.optional(key("editorConversion"), EditorConversionOutcome::fromJson);
    record.trimFailure = r.optional(key("trimFailure"), Json::toText);
    if (!r.ok() || !record.filePath.startsWith(QLatin1Char('/'))) return std::nullopt;
    return record;
}

bool DeliveryRecord::isInPlace() const {
    struct stat st {};
    if (size <= 0 || ::lstat(QFile::encodeName(filePath).constData(), &st) != 0) return false;
    return S_ISREG(st.st_mode) && st.st_size == size;
}

JobEvent DeliveryRecord::event(const QUuid& id) const {
    if (trimFailure)
        return JobEvents::TrimFailed{id, filePath, usedFallback,
                                     DownloadErrorPresenter::trimFailureMessage(*trimFailure, filePath)};
    // Whether the subtitles arrived was to be checked after the move: not known.
    return JobEvents::Completed{id,   filePath, usedFallback, sponsorBlockSkipped, deliveredHeight, editorConversion,
                                false};
}

}  // namespace quorvel

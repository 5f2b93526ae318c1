#include "DeliveryRecord.h"

#include "AtomicFile.h"
#include "DownloadErrorPresenter.h"
#include "JobWorkspace.h"
#include "Json.h"

#include <QFile>
#include <QJsonObject>

namespace quorvel {

namespace {

using Json::key;

// Far more than any record; a larger file is not one.
constexpr qint64 kLargestRecord = 64 * 1024;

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
    QJsonObject o;
    o.insert(key("filePath"), filePath);
    o.insert(key("size"), file.size);
    o.insert(key("device"), unsignedText(file.device));
    o.insert(key("inode"), unsignedText(file.inode));
    o.insert(key("modifiedSeconds"), file.modifiedSeconds);
    o.insert(key("modifiedNanoseconds"), file.modifiedNanoseconds);
    o.insert(key("usedFallback"), usedFallback);
    o.insert(key("sponsorBlockSkipped"), sponsorBlockSkipped);
    Json::insertOptional(o, key("deliveredHeight"), deliveredHeight);
    Json::insertOptional(o, key("deliveredDuration"), deliveredDuration);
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
    // A NUL would end the path early, at another file than the one recorded.
    if (!r.ok() || !record.filePath.startsWith(QLatin1Char('/')) || record.filePath.contains(QChar(u'\0')))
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

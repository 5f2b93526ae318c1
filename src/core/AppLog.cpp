/*
 * Gives each logging category a public accessor in front of the function its macro defines, which
 * returns the same category object on every call, and reduces user-entered links to a form fit for
 * the log.
 */
#include "AppLog.h"

#include <QUrl>

namespace quorvel::AppLog {

namespace {
constexpr const char* kFallbackIdentifier = "app.quorvel.Quorvel";
}

QString subsystem() {
    return QString::fromLatin1(kFallbackIdentifier);
}

// Category names must be static C strings, so they are spelled out here.
Q_LOGGING_CATEGORY(jobCategory, "app.quorvel.job")
Q_LOGGING_CATEGORY(engineCategory, "app.quorvel.engine")
Q_LOGGING_CATEGORY(updaterCategory, "app.quorvel.updater")
Q_LOGGING_CATEGORY(coordinatorCategory, "app.quorvel.coordinator")
Q_LOGGING_CATEGORY(channelsCategory, "app.quorvel.channels")
Q_LOGGING_CATEGORY(storeCategory, "app.quorvel.store")

const QLoggingCategory& job() {
    return jobCategory();
}
const QLoggingCategory& engine() {
    return engineCategory();
}
const QLoggingCategory& updater() {
    return updaterCategory();
}
const QLoggingCategory& coordinator() {
    return coordinatorCategory();
}
const QLoggingCategory& channels() {
    return channelsCategory();
}
const QLoggingCategory& store() {
    return storeCategory();
}

// Nothing after the host is copied out, and a port or user name is dropped too, since host()
// excludes both. Text that does not parse or has no scheme becomes "<link>" whole. A link without
// a host, such as a mailto one, keeps its scheme alone: "mailto:<redacted>".
QString redactedLink(const QString& link) {
    const QUrl url(link.trimmed());
    if (!url.isValid() || url.scheme().isEmpty()) return QStringLiteral("<link>");
    if (url.host().isEmpty()) return url.scheme() + QStringLiteral(":<redacted>");
    return url.scheme() + QStringLiteral("://") + url.host() + QStringLiteral("/<redacted>");
}

}  // namespace quorvel::AppLog

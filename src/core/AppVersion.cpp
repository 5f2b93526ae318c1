/*
 * Reads the version and build number from the application's information object, fills in a missing
 * version and formats both for display.
 */
#include "AppVersion.h"

#include "InstallLayout.h"

#include <QJsonValue>

namespace quorvel {

namespace {

// A JSON number is not converted: a build stored as 812 without quotes gives an empty string.
QString textOf(const QJsonObject& info, const QString& key) {
    const QJsonValue value = info.value(key);
    return value.isString() ? value.toString().trimmed() : QString();
}

}  // namespace

AppVersion AppVersion::from(const QJsonObject& bundleInfo) {
    AppVersion result{textOf(bundleInfo, QStringLiteral("Version")), textOf(bundleInfo, QStringLiteral("Build"))};
    if (result.version.isEmpty()) result.version = QStringLiteral("1.0");
    return result;
}

const AppVersion& AppVersion::installed() {
    // Kept for the life of the process, so a changed information file shows only after a restart.
    static const AppVersion version = from(InstallLayout::bundleInfo());
    return version;
}

QString AppVersion::text() const {
    // Both values are filled in by one arg() call, so a "%" sequence inside the version is not
    // replaced again.
    return build.isEmpty() ? version : QStringLiteral("%1 (%2)").arg(version, build);
}

}  // namespace quorvel

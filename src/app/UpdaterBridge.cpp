/*
 * Answers a user's update check with a translated explanation, worded by the host flags captured
 * at construction, and never performs a check.
 */
#include "UpdaterBridge.h"

#include "AppLog.h"
#include "InstallLayout.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace quorvel {

namespace {

const char* const kUpdaterContext = "UpdaterBridge";

}  // namespace

UpdaterBridge::Host UpdaterBridge::Host::detect() {
    // The first field is isTestHost, so detection leaves it false; a caller that wants silent
    // checks passes its own Host.
    return {false, QFileInfo::exists(InstallLayout::prefix() + QStringLiteral("/CMakeCache.txt"))};
}

UpdaterBridge::UpdaterBridge(bool startUpdater, Host host, QObject* parent) : QObject(parent), host_(host) {
    if (startUpdater) qCInfo(AppLog::updater()) << "No update framework on this platform; automatic checks stay off";
}

void UpdaterBridge::setAutomatic(bool automatic) {
    // Turning it off already matches the constant false that automatic() returns, so only a
    // request to turn it on needs the signal.
    if (automatic) emit automaticChanged();
}

void UpdaterBridge::check() {
    if (host_.isTestHost) return;
    emit alertRequested(unavailableTitle(), unavailableText());
}

QString UpdaterBridge::unavailableTitle() const {
    return QCoreApplication::translate(kUpdaterContext, "Software Updates Unavailable");
}

QString UpdaterBridge::unavailableText() const {
    const QString where = QCoreApplication::translate(
        kUpdaterContext, "Quorvel is updated by installing a new build or through your system's package manager.");
    if (!host_.isDevelopmentBuild) return where;
    return QCoreApplication::translate(kUpdaterContext,
                                       "This local development build is not configured with an update feed.") +
           QLatin1Char(' ') + where;
}

}  // namespace quorvel

#pragma once

#include <QJsonObject>
#include <QString>

namespace quorvel {

// The application's version as its bundle information names it: the version
// ("CFBundleShortVersionString") and the build number ("CFBundleVersion").
struct AppVersion {
    QString version;  // "1.0" when the information has none
    QString build;    // empty when there is none

    // From bundle information: a value that is not text, or is blank, counts as absent.
    static AppVersion from(const QJsonObject& bundleInfo);
    // The installed application's, read once.
    static const AppVersion& installed();

    // "1.4.2 (812)", or "1.4.2" without a build number.
    QString text() const;
};

}  // namespace quorvel

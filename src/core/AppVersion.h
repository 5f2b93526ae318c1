#pragma once

#include <QJsonObject>
#include <QString>

namespace quorvel {

// The application's version as its information file names it: the version
// ("Version") and the build number ("Build"). Read here only.
struct AppVersion {
    QString version;  // "1.0" when the information has none
    QString build;    // empty when there is none

    // From the information file: a value that is not text, or is blank, counts as absent.
    static AppVersion from(const QJsonObject& bundleInfo);
    // The installed application's, read once.
    static const AppVersion& installed();

    // "1.4.2 (812)", or "1.4.2" without a build number.
    QString text() const;
};

}  // namespace quorvel

#pragma once

#include "AppVersion.h"
#include "AppViewModel.h"
#include "ConnectionGroup.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>

namespace quorvel {

// The Settings screen's application-update rows: the check the user starts,
// the automatic checks' switch and caption, and the version caption. The
// application's update bridge decides; this system has no self-updater, so
// automatic checks stay off.
class AppUpdatesModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the Settings screen's model")
    Q_PROPERTY(bool automaticUpdates READ automaticUpdates WRITE setAutomaticUpdates NOTIFY automaticChanged)
    Q_PROPERTY(QString automaticUpdatesCaption READ automaticUpdatesCaption NOTIFY automaticChanged)
    Q_PROPERTY(QString versionCaption READ versionCaption CONSTANT)
    Q_PROPERTY(QString versionAccessibleName READ versionAccessibleName CONSTANT)

public:
    // `version`: the installation's, from its information file.
    explicit AppUpdatesModel(AppVersion version, QObject* parent = nullptr);

    void setVm(AppViewModel* vm);

    bool automaticUpdates() const;
    // The bridge may refuse: the switch is told what stands either way.
    void setAutomaticUpdates(bool on);
    QString automaticUpdatesCaption() const;
    // "Update App…" and "Check for Updates…".
    Q_INVOKABLE void checkForAppUpdate();
    // "Version 1.4.2 (812)", or without a build number "Version 1.4.2".
    QString versionCaption() const;
    QString versionAccessibleName() const;

signals:
    void automaticChanged();

private:
    const AppVersion version_;
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
};

}  // namespace quorvel

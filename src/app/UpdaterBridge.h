#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

// The application-update row of Settings and the "Check for Updates…" command.
// A Linux installation has no self-update framework: the application is updated
// by installing a new build or through the system's package manager. So
// automatic checks are never on, and a check explains where updates come from
// (an alert the view shows) instead of checking.
class UpdaterBridge : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool automatic READ automatic WRITE setAutomatic NOTIFY automaticChanged)
    Q_PROPERTY(QString unavailableTitle READ unavailableTitle CONSTANT)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)

public:
    struct Host {
        // Running under a test host: checks stay silent.
        bool isTestHost = false;
        // Running from a build tree rather than an installation.
        bool isDevelopmentBuild = false;

        // A build tree is recognised by the CMake cache in the installation prefix.
        static Host detect();
    };

    // `startUpdater` is the application's wish to start automatic updating; with
    // no framework there is nothing to start.
    explicit UpdaterBridge(bool startUpdater, Host host = Host::detect(), QObject* parent = nullptr);

    bool automatic() const { return false; }
    // Nothing can check on its own: the value stays false, and the change is
    // announced so a bound switch returns to off.
    void setAutomatic(bool automatic);

    // A check the user started: asks the view to show the alert (silent under a
    // test host).
    Q_INVOKABLE void check();

    QString unavailableTitle() const;
    QString unavailableText() const;

signals:
    void automaticChanged();
    // Show a modal informational alert with one "OK" button.
    void alertRequested(const QString& title, const QString& text);

private:
    const Host host_;
};

}  // namespace quorvel

#pragma once

// A desktop bus of the test process's own (a dbus-daemon it starts), and on it
// the accessibility bus a desktop announces while a screen reader runs: Qt's
// bridge to assistive technology then turns accessibility on, as it does on
// the desktop, and off again when the announcement goes.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace quorvel::test {

// Starts the bus before the application object is made and points the
// process's session bus at it. Empty on success, else why it did not start.
QString startDesktopBus(const QString& folder);

// The desktop's accessibility bus (the desktop bus itself) announced for as
// long as it lives.
class ScreenReaderRunning : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.a11y.Bus")

public:
    ScreenReaderRunning();
    ~ScreenReaderRunning() override;
    // Whether the announcement is made.
    bool announced() const { return announced_; }

public slots:
    QString GetAddress() const;

private:
    QDBusConnection connection_;
    bool announced_ = false;
};

}  // namespace quorvel::test

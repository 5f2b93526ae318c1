/*
 * Starts a dbus-daemon for the test process and plays a desktop's accessibility bus on it.
 * startDesktopBus puts the daemon's address into DBUS_SESSION_BUS_ADDRESS, and ScreenReaderRunning
 * reads it from there, both to connect and to answer GetAddress. The bus therefore has to be
 * started before a ScreenReaderRunning is made.
 */
#include "DesktopBus.h"

#include "XSession.h"

#include <QByteArray>
#include <QFile>

#include <cstdlib>

namespace quorvel::test {

namespace {

ChildProcess& busDaemon() {
    // Made on the first call and kept until the process exits, so the daemon's handle outlives
    // startDesktopBus.
    static ChildProcess process;
    return process;
}

// Anyone may own any name and talk to anyone; nothing is started on demand.
constexpr char config[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

constexpr char busName[] = "org.a11y.Bus";
constexpr char busPath[] = "/org/a11y/bus";

}  // namespace

QString startDesktopBus(const QString& folder) {
    if (!XSession::installed("dbus-daemon")) return QStringLiteral("dbus-daemon is not installed");
    const QString configPath = folder + QStringLiteral("/bus.conf");
    QFile file(configPath);
    // sizeof counts the literal's closing null, which is not written, hence the 1 less. A short
    // write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != qint64(sizeof config - 1))
        return QStringLiteral("the bus's configuration could not be written");
    // Closing flushes the buffered text, so the daemon finds the whole file.
    file.close();
    // The daemon writes its address once it accepts clients.
    const QByteArray address = busDaemon().startAndReadLine([&](const QByteArray& fd) {
        // --nofork keeps the daemon in the started process itself instead of a detached one.
        return QList<QByteArray>{"dbus-daemon", "--nofork", "--config-file=" + configPath.toLocal8Bit(),
                                 "--print-address=" + fd};
    });
    if (address.isEmpty()) return QStringLiteral("dbus-daemon did not start or gave no address");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.constData(), 1);
    // Qt's bridge takes the announced bus for a screen reader's, as a desktop
    // does where one runs.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    return {};
}

ScreenReaderRunning::ScreenReaderRunning()
    : connection_(QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                QStringLiteral("screen-reader"))) {
    // The object is registered before the name, so whoever sees the name appear can already call
    // GetAddress. A step that fails stops the later ones.
    announced_ = connection_.isConnected() &&
                 connection_.registerObject(QString::fromLatin1(busPath), this, QDBusConnection::ExportAllSlots) &&
                 connection_.registerService(QString::fromLatin1(busName));
}

// Undone in reverse: the name goes first, while the object can still answer.
ScreenReaderRunning::~ScreenReaderRunning() {
    connection_.unregisterService(QString::fromLatin1(busName));
    connection_.unregisterObject(QString::fromLatin1(busPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("screen-reader"));
}

QString ScreenReaderRunning::GetAddress() const {
    return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

}  // namespace quorvel::test

#include "DesktopBus.h"

#include "XSession.h"

#include <QByteArray>
#include <QFile>

#include <poll.h>
#include <unistd.h>
#include <cstdlib>

namespace quorvel::test {

namespace {

ChildProcess& daemon() {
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
    if (!file.open(QIODevice::WriteOnly) || file.write(config) != qint64(sizeof config - 1))
        return QStringLiteral("the bus's configuration could not be written");
    file.close();
    int fds[2];
    if (::pipe(fds) != 0) return QStringLiteral("no pipe for the bus's address");
    const QByteArray configArgument = "--config-file=" + configPath.toLocal8Bit();
    const QByteArray printArgument = "--print-address=" + QByteArray::number(fds[1]);
    char* const argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>("--nofork"),
                          const_cast<char*>(configArgument.constData()), const_cast<char*>(printArgument.constData()),
                          nullptr};
    const bool started = daemon().start(argv, fds[1]);
    ::close(fds[1]);
    if (!started) {
        ::close(fds[0]);
        return QStringLiteral("dbus-daemon did not start");
    }
    // The daemon writes its address once it accepts clients.
    QByteArray address;
    pollfd waiting{fds[0], POLLIN, 0};
    while (!address.endsWith('\n') && ::poll(&waiting, 1, 10000) > 0) {
        char buffer[256];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        address.append(buffer, got);
    }
    ::close(fds[0]);
    if (address.trimmed().isEmpty()) {
        daemon().stop();
        return QStringLiteral("dbus-daemon gave no address");
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed().constData(), 1);
    // Qt's bridge takes the announced bus for a screen reader's, as a desktop
    // does where one runs.
    ::setenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1", 1);
    return {};
}

ScreenReaderRunning::ScreenReaderRunning()
    : connection_(QDBusConnection::connectToBus(QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS")),
                                                QStringLiteral("screen-reader"))) {
    announced_ = connection_.isConnected() &&
                 connection_.registerObject(QString::fromLatin1(busPath), this, QDBusConnection::ExportAllSlots) &&
                 connection_.registerService(QString::fromLatin1(busName));
}

ScreenReaderRunning::~ScreenReaderRunning() {
    connection_.unregisterService(QString::fromLatin1(busName));
    connection_.unregisterObject(QString::fromLatin1(busPath));
    QDBusConnection::disconnectFromBus(QStringLiteral("screen-reader"));
}

QString ScreenReaderRunning::GetAddress() const {
    return QString::fromLocal8Bit(qgetenv("DBUS_SESSION_BUS_ADDRESS"));
}

}  // namespace quorvel::test

/*
 * Keeps one flag, reduceMotion_, up to date from the desktop's settings portal. It starts from the
 * environment variable; the reply to an asynchronous Read and later SettingChanged signals then
 * replace it. Both routes unwrap the value in fromPortalValue and end in apply, which announces
 * real changes only.
 */
#include "ReduceMotionSetting.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace quorvel {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString interfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString animationsKey = QStringLiteral("enable-animations");

}  // namespace

ReduceMotionSetting::ReduceMotionSetting(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), bus_(bus), reduceMotion_(fromEnvironment()) {
    if (!bus_.isConnected()) return;
    // The slot's argument type is found by name, which Qt knows only once the
    // type has been registered.
    qRegisterMetaType<QDBusVariant>();
    // Subscribed before reading, so that a change made while the read is under way is not missed.
    bus_.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                 SLOT(settingChanged(QString, QString, QDBusVariant)));
    QDBusMessage read =
        QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    read << interfaceGroup << animationsKey;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        // An error or an empty reply leaves the environment's answer in force.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return;
        if (const auto reduce = fromPortalValue(reply.arguments().first())) apply(*reduce);
    });
}

std::optional<bool> ReduceMotionSetting::fromPortalValue(const QVariant& enableAnimations) {
    QVariant value = enableAnimations;
    // The portal's Read wraps the value in a variant of its own; older ones twice.
    for (int depth = 0; depth < 8 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    // Only a real boolean counts: toBool would also convert strings and numbers.
    if (value.metaType() != QMetaType::fromType<bool>()) return std::nullopt;
    return !value.toBool();
}

bool ReduceMotionSetting::fromEnvironment() {
    const QByteArray value = qgetenv("QUORVEL_REDUCE_MOTION").trimmed().toLower();
    return value == "1" || value == "true" || value == "yes";
}

void ReduceMotionSetting::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // The signal covers other settings of the portal too.
    if (group != interfaceGroup || key != animationsKey) return;
    if (const auto reduce = fromPortalValue(QVariant::fromValue(value))) apply(*reduce);
}

void ReduceMotionSetting::apply(bool reduce) {
    if (reduce == reduceMotion_) return;
    // Stored before the signal, so listeners read the new value.
    reduceMotion_ = reduce;
    emit changed();
}

}  // namespace quorvel

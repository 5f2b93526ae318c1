#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariant>

#include <optional>

class QDBusVariant;

namespace quorvel {

// The desktop's wish for less motion: its "enable-animations" setting
// (org.gnome.desktop.interface) read through the settings portal, and followed
// when the portal announces a change. Until the portal answers, and on desktops
// without it, the environment variable QUORVEL_REDUCE_MOTION ("1" or "true")
// decides. Nothing here waits: the portal is asked asynchronously.
class ReduceMotionSetting : public QObject {
    Q_OBJECT

public:
    explicit ReduceMotionSetting(const QDBusConnection& bus, QObject* parent = nullptr);

    bool reduceMotion() const { return reduceMotion_; }

    // Reduce motion for the portal's "enable-animations" value, however deeply
    // wrapped in variants; nothing for a value that isn't a boolean.
    static std::optional<bool> fromPortalValue(const QVariant& enableAnimations);
    static bool fromEnvironment();

signals:
    void changed();

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void apply(bool reduce);

    QDBusConnection bus_;
    bool reduceMotion_ = false;
};

}  // namespace quorvel

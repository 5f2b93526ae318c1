/*
 * Keeps one motion object for C++ and QML and decides whether motion is reduced: an override wins,
 * otherwise the desktop's setting answers.
 */
#include "AppMotionObject.h"

#include "ReduceMotionSetting.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QPointer>

namespace quorvel {

AppMotionObject* AppMotionObject::instance() {
    static QPointer<AppMotionObject> shared;
    // The application owns the object, and the QPointer clears when it is deleted, so a later call
    // builds a new one.
    if (!shared) shared = new AppMotionObject(QCoreApplication::instance());
    return shared;
}

AppMotionObject* AppMotionObject::create(QQmlEngine*, QJSEngine*) {
    AppMotionObject* motion = instance();
    // Without this the QML engine could delete an object that the application owns.
    QJSEngine::setObjectOwnership(motion, QJSEngine::CppOwnership);
    return motion;
}

AppMotionObject::AppMotionObject(QObject* parent)
    : QObject(parent), setting_(new ReduceMotionSetting(QDBusConnection::sessionBus(), this)) {
    connect(setting_, &ReduceMotionSetting::changed, this, [this] {
        // Under an override the desktop's change does not alter the answer.
        if (!override_) emit reduceMotionChanged();
    });
}

Motion AppMotionObject::motion(Kind kind) {
    switch (kind) {
        case Tactile:
            return AppMotion::tactile();
        case Interactive:
            return AppMotion::interactive();
        case Reveal:
            return AppMotion::reveal();
        case Smooth:
            return AppMotion::smooth();
        case Fade:
            return AppMotion::fade();
        case HandleHover:
            return AppMotion::handleHover();
    }
    return AppMotion::tactile();
}

bool AppMotionObject::reduceMotion() const {
    return override_.value_or(setting_->reduceMotion());
}

void AppMotionObject::setReduceMotionOverride(std::optional<bool> reduce) {
    const bool before = reduceMotion();
    override_ = reduce;
    // Compares effective answers: overriding with true while the desktop already says true emits
    // nothing.
    if (reduceMotion() != before) emit reduceMotionChanged();
}

}  // namespace quorvel

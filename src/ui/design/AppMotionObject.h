/*
 * Declares the QML singleton that offers the animations in two ways. The four kinds with
 * properties are computed once, when the object is made, while duration() and easing() build the
 * motion anew through motion() and also reach Fade and HandleHover, which have no properties.
 * Whether motion is reduced is kept apart from both: durations and curves stay the same when it
 * changes.
 */
#pragma once

#include "AppMotion.h"

#include <QtQml/qqmlregistration.h>
#include <QEasingCurve>
#include <QObject>

#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quorvel {

class ReduceMotionSetting;

// The named animations and the reduce-motion setting for QML. Views gate
// every animation on `reduceMotion` (the animation is then absent, not
// shortened) and keep their scale effects at 1; MotionBehavior does both for a
// property's changes.
class AppMotionObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppMotion)
    QML_SINGLETON
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(int tactileDuration READ tactileDuration CONSTANT)
    Q_PROPERTY(QEasingCurve tactileEasing READ tactileEasing CONSTANT)
    Q_PROPERTY(int interactiveDuration READ interactiveDuration CONSTANT)
    Q_PROPERTY(QEasingCurve interactiveEasing READ interactiveEasing CONSTANT)
    Q_PROPERTY(int revealDuration READ revealDuration CONSTANT)
    Q_PROPERTY(QEasingCurve revealEasing READ revealEasing CONSTANT)
    Q_PROPERTY(int smoothDuration READ smoothDuration CONSTANT)
    Q_PROPERTY(QEasingCurve smoothEasing READ smoothEasing CONSTANT)

public:
    // A new kind also needs a case in motion(), or it plays as Tactile.
    enum Kind { Tactile, Interactive, Reveal, Smooth, Fade, HandleHover };
    Q_ENUM(Kind)

    static AppMotionObject* instance();
    static Motion motion(Kind kind);
    static AppMotionObject* create(QQmlEngine*, QJSEngine*);

    bool reduceMotion() const;
    // Replaces the desktop's setting (absent: follow the desktop again).
    void setReduceMotionOverride(std::optional<bool> reduce);

    int tactileDuration() const { return tactile_.durationMs; }
    QEasingCurve tactileEasing() const { return tactile_.easing; }
    int interactiveDuration() const { return interactive_.durationMs; }
    QEasingCurve interactiveEasing() const { return interactive_.easing; }
    int revealDuration() const { return reveal_.durationMs; }
    QEasingCurve revealEasing() const { return reveal_.easing; }
    int smoothDuration() const { return smooth_.durationMs; }
    QEasingCurve smoothEasing() const { return smooth_.easing; }

    Q_INVOKABLE int duration(quorvel::AppMotionObject::Kind kind) const { return motion(kind).durationMs; }
    Q_INVOKABLE QEasingCurve easing(quorvel::AppMotionObject::Kind kind) const { return motion(kind).easing; }

signals:
    // Tells bindings to read reduceMotion again, after a desktop change without an override or an
    // override that alters the answer.
    void reduceMotionChanged();

private:
    // Private, so that instance() stays the one place that makes the object.
    explicit AppMotionObject(QObject* parent);

    // A child of this object, made in the constructor and deleted along with it.
    ReduceMotionSetting* setting_;
    // Absent and false differ: false keeps animations on even when the desktop asks for less
    // motion.
    std::optional<bool> override_;
    // Const, as the CONSTANT properties promise QML that these never change.
    const Motion tactile_ = AppMotion::tactile();
    const Motion interactive_ = AppMotion::interactive();
    const Motion reveal_ = AppMotion::reveal();
    const Motion smooth_ = AppMotion::smooth();
};

}  // namespace quorvel

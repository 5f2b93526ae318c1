#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

namespace quorvel {

// How one trim handle looks while it rests, is hovered or is dragged: its bar's
// fill, outline and shadow, and its scale, which stays 1 with reduce motion on.
// Only hover changes animate (an ease-out of 0.1 s), never with reduce motion:
// `animated` is told before the look changes, so a view gates its animation on
// the change that is about to happen.
class TrimHandleLook : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isStart READ isStart WRITE setIsStart NOTIFY changed)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(qreal scale READ scale NOTIFY changed)
    Q_PROPERTY(qreal fillOpacity READ fillOpacity NOTIFY changed)
    Q_PROPERTY(qreal outlineOpacity READ outlineOpacity NOTIFY changed)
    Q_PROPERTY(qreal outlineWidth READ outlineWidth NOTIFY changed)
    Q_PROPERTY(qreal shadowOpacity READ shadowOpacity NOTIFY changed)
    Q_PROPERTY(qreal shadowRadius READ shadowRadius NOTIFY changed)
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)

public:
    explicit TrimHandleLook(QObject* parent = nullptr);

    bool isStart() const { return isStart_; }
    void setIsStart(bool isStart);
    bool active() const { return active_; }
    void setActive(bool active);
    bool hovering() const { return hovering_; }
    void setHovering(bool hovering);
    bool reduceMotion() const { return reduceMotion_; }
    void setReduceMotion(bool reduce);

    QString accessibleName() const;
    qreal scale() const;
    qreal fillOpacity() const { return hovering_ && !active_ ? 0.9 : 1.0; }
    qreal outlineOpacity() const { return active_ ? 1.0 : 0.85; }
    qreal outlineWidth() const { return active_ ? 2.0 : 1.5; }
    qreal shadowOpacity() const { return active_ ? 0.35 : 0.2; }
    qreal shadowRadius() const { return active_ ? 3.0 : 2.0; }
    bool animated() const { return animated_; }

signals:
    void changed();
    void animatedChanged();

private:
    // Writes the field; `animate` says whether the change it makes may animate.
    void set(bool& field, bool value, bool animate);

    bool isStart_ = true;
    bool active_ = false;
    bool hovering_ = false;
    bool reduceMotion_ = false;
    bool animated_ = false;
};

}  // namespace quorvel

#pragma once

#include "StatusPillRules.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QEasingCurve>
#include <QObject>

namespace quorvel {

// The engine health pill for QML: what it says, its dot and its help, from the
// update coordinator's health and refresh state and the pointer.
class StatusPillState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // "healthy", "degraded" or "down" (anything else counts as healthy).
    Q_PROPERTY(QString healthLevel READ healthLevel WRITE setHealthLevel NOTIFY changed)
    Q_PROPERTY(QString healthCopy READ healthCopy WRITE setHealthCopy NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing WRITE setRefreshing NOTIFY changed)
    Q_PROPERTY(bool canRefresh READ canRefresh WRITE setCanRefresh NOTIFY changed)
    Q_PROPERTY(bool hovering READ hovering WRITE setHovering NOTIFY changed)

    Q_PROPERTY(QString shortText READ shortText NOTIFY changed)
    Q_PROPERTY(QString helpText READ helpText NOTIFY changed)
    Q_PROPERTY(QString accessibleName READ accessibleName NOTIFY changed)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY changed)
    Q_PROPERTY(bool clickEnabled READ clickEnabled NOTIFY changed)
    Q_PROPERTY(QColor dotColor READ dotColor NOTIFY changed)
    // The dot's and the spinner's scale and opacity: each grows from nothing
    // and fades in when it takes the other's place.
    Q_PROPERTY(qreal dotScale READ dotScale NOTIFY changed)
    Q_PROPERTY(qreal dotOpacity READ dotOpacity NOTIFY changed)
    Q_PROPERTY(qreal spinnerScale READ spinnerScale NOTIFY changed)
    Q_PROPERTY(QColor textColor READ textColor NOTIFY changed)
    Q_PROPERTY(bool animated READ animated NOTIFY animatedChanged)

public:
    explicit StatusPillState(QObject* parent = nullptr);

    QString healthLevel() const { return healthLevel_; }
    void setHealthLevel(const QString& level);
    QString healthCopy() const { return inputs_.health.copy; }
    void setHealthCopy(const QString& copy);
    bool refreshing() const { return inputs_.isRefreshing; }
    void setRefreshing(bool refreshing);
    bool canRefresh() const { return inputs_.canRefresh; }
    void setCanRefresh(bool canRefresh);
    bool hovering() const { return inputs_.isHovering; }
    void setHovering(bool hovering);

    QString shortText() const { return look_.shortText; }
    QString helpText() const { return look_.helpText; }
    QString accessibleName() const { return look_.accessibleName; }
    bool showsSpinner() const { return look_.showsSpinner; }
    bool clickEnabled() const { return look_.enabled; }
    QColor dotColor() const;
    qreal dotScale() const { return look_.showsSpinner ? 0.0 : look_.dotScale; }
    qreal dotOpacity() const { return look_.showsSpinner ? 0.0 : 1.0; }
    qreal spinnerScale() const { return look_.showsSpinner ? 1.0 : 0.0; }
    QColor textColor() const;
    bool animated() const { return !inputs_.reduceMotion; }
    const StatusPillLook& look() const { return look_; }

    // A click: asks for a refresh when the pill can and none runs.
    Q_INVOKABLE void activate();

signals:
    void changed();
    // Told before the look changes, so a change under reduce motion never animates.
    void animatedChanged();
    void refreshRequested();

private:
    void refresh();

    QString healthLevel_;
    StatusPillInputs inputs_;
    StatusPillLook look_;
};

}  // namespace quorvel

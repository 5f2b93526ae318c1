#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>

class QQuickItem;

namespace quorvel {

// The content of a scrolled form as the pointer works in it. Its height never
// shrinks while the pointer rests over the form: content that shrank while the
// form is scrolled to its end would pull everything above it down, under the
// pointer, between one click and the next. It may grow, and takes its own
// height again once the pointer has left. A part brought into view scrolls the
// form no further than it must; one taller than the view shows its top.
class ScrolledContent : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // What the content asks for.
    Q_PROPERTY(qreal natural READ natural WRITE setNatural NOTIFY naturalChanged)
    Q_PROPERTY(bool pointerInside READ pointerInside WRITE setPointerInside NOTIFY pointerInsideChanged)
    // What the form gives it.
    Q_PROPERTY(qreal height READ height NOTIFY heightChanged)

public:
    explicit ScrolledContent(QObject* parent = nullptr);

    qreal natural() const { return natural_; }
    void setNatural(qreal height);
    bool pointerInside() const { return pointerInside_; }
    void setPointerInside(bool inside);
    qreal height() const { return height_; }

    // The scroll position at which a view `viewport` high, now at `contentY`,
    // shows the content from `top` to `bottom`.
    Q_INVOKABLE qreal contentYShowing(qreal top, qreal bottom, qreal contentY, qreal viewport) const;
    // Lays out at once the layouts under `root` that would wait for the next
    // frame (a part that has just come is placed only then), over as many
    // passes as a text that wraps anew takes to settle.
    Q_INVOKABLE static void layOut(QQuickItem* root);

signals:
    void naturalChanged();
    void pointerInsideChanged();
    void heightChanged();

private:
    void update();

    qreal natural_ = 0;
    bool pointerInside_ = false;
    qreal height_ = 0;
};

}  // namespace quorvel

#pragma once

// How visible the controls of a drawn window are, measured in a grabbed picture
// as the texts are: the parts a user needs to see to know a control is there and
// which state it is in must reach a contrast of 3 against what is drawn behind
// them (WCAG 2's non-text contrast). A switch's or a check box's outline (its
// track or box) against the colour around it, and a switch's knob against the
// track it sits on.

#include "ColorMath.h"
#include "ContrastChecks.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>

namespace quorvel::test {

struct ControlContrast {
    QString where;  // the control's name and label, and the part
    QColor part;
    QColor behind;
    double ratio = 0;
};

inline constexpr double requiredControlContrast = 3.0;

namespace control_detail {

inline bool isToggle(const QQuickItem* item) {
    return item->inherits("QQuickSwitch") || item->inherits("QQuickSwitchDelegate") ||
           item->inherits("QQuickCheckBox") || item->inherits("QQuickCheckDelegate") ||
           item->inherits("QQuickRadioButton") || item->inherits("QQuickRadioDelegate");
}

inline bool isSwitch(const QQuickItem* item) {
    return item->inherits("QQuickSwitch") || item->inherits("QQuickSwitchDelegate");
}

// The colour most of `pixels` show (opaque), or an invalid colour for none.
inline QColor dominant(const QImage& picture, const QList<QPoint>& pixels) {
    QHash<QRgb, int> counts;
    for (const QPoint& p : pixels)
        if (picture.rect().contains(p)) ++counts[picture.pixel(p) | 0xff000000u];
    QRgb best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    return bestCount > 0 ? QColor(best) : QColor();
}

// The pixels of the ring `from` to `to` pixels outside `box`.
inline QList<QPoint> ringAround(const QRect& box, int from, int to) {
    QList<QPoint> pixels;
    for (int d = from; d <= to; ++d) {
        const QRect ring = box.adjusted(-d, -d, d, d);
        for (int x = ring.left(); x <= ring.right(); ++x) pixels << QPoint(x, ring.top()) << QPoint(x, ring.bottom());
        for (int y = ring.top() + 1; y < ring.bottom(); ++y)
            pixels << QPoint(ring.left(), y) << QPoint(ring.right(), y);
    }
    return pixels;
}

// The middle third of the top and bottom rows `inset` pixels inside `box`: the
// straight part of a track's or a box's outline, whatever its corners.
inline QList<QPoint> edgeBand(const QRect& box, int inset) {
    QList<QPoint> pixels;
    const int from = box.left() + box.width() / 3;
    const int to = box.right() - box.width() / 3;
    for (int x = from; x <= to; ++x) pixels << QPoint(x, box.top() + inset) << QPoint(x, box.bottom() - inset);
    return pixels;
}

inline QList<QPoint> square(const QPoint& centre) {
    QList<QPoint> pixels;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) pixels << centre + QPoint(dx, dy);
    return pixels;
}

}  // namespace control_detail

// The parts of every shown, enabled switch and check box of `window` with their
// contrast in `picture`. With a menu or dialog open only its controls count.
inline QList<ControlContrast> controlContrasts(QQuickWindow* window, const QImage& picture) {
    using namespace control_detail;
    QList<ControlContrast> found;
    const qreal scale = picture.devicePixelRatio();
    const auto measure = [&](QQuickItem* control, const QRectF& clip) {
        auto* indicator = control->property("indicator").value<QQuickItem*>();
        if (!indicator || !indicator->isVisible() || indicator->width() < 6 || indicator->height() < 6) return;
        const QRectF scene = indicator->mapRectToScene(indicator->boundingRect());
        const QRect box = QRectF(scene.topLeft() * scale, scene.size() * scale).toRect();
        // Wholly drawn, with what is around it: not scrolled out of its view.
        const QRect around = box.adjusted(-6, -6, 6, 6);
        const QRect shown = QRectF(clip.topLeft() * scale, clip.size() * scale).toAlignedRect() & picture.rect();
        if (!shown.contains(around)) return;
        const QString name =
            QStringLiteral("%1 \"%2\"").arg(contrast_detail::nameOf(control), control->property("text").toString());
        const QColor behind = dominant(picture, ringAround(box, 4, 5));
        // The outline: whichever of the outer rows stands out most, a border or a fill.
        ControlContrast outline{name + QStringLiteral(": outline"), {}, behind, 0};
        for (int inset = 0; inset <= 2; ++inset) {
            const QColor edge = dominant(picture, edgeBand(box, inset));
            const double ratio = ColorMath::contrastRatio(edge, behind);
            if (edge.isValid() && ratio > outline.ratio) {
                outline.part = edge;
                outline.ratio = ratio;
            }
        }
        found << outline;
        if (!isSwitch(control)) return;
        // The knob at its end of the track, against the track at the other end.
        const bool on = control->property("visualPosition").toReal() > 0.5;
        const int half = box.height() / 2;
        const QPoint knobAt(on ? box.right() - half : box.left() + half, box.center().y());
        const QPoint trackAt(on ? box.left() + half : box.right() - half, box.center().y());
        const QColor knob = dominant(picture, square(knobAt));
        const QColor track = dominant(picture, square(trackAt));
        found << ControlContrast{name + QStringLiteral(": knob"), knob, track, ColorMath::contrastRatio(knob, track)};
    };
    const QRectF bounds(QPointF(0, 0), QSizeF(picture.size()) / scale);
    std::function<void(QQuickItem*, QRectF)> walk = [&](QQuickItem* item, QRectF clip) {
        if (!item->isVisible() || item->opacity() < 1) return;
        if (item->clip()) clip &= item->mapRectToScene(item->boundingRect());
        if (isToggle(item) && item->isEnabled()) measure(item, clip);
        for (QQuickItem* child : item->childItems()) walk(child, clip);
    };
    const QList<QQuickItem*> popups = contrast_detail::openPopups(window);
    if (popups.isEmpty()) {
        walk(window->contentItem(), bounds);
    } else {
        for (QQuickItem* popup : popups) walk(popup, bounds);
    }
    return found;
}

// One line per part below a contrast of 3, headed by `screen`.
inline QStringList controlContrastFailures(QQuickWindow* window, const QImage& picture, const QString& screen) {
    QStringList failures;
    for (const ControlContrast& c : controlContrasts(window, picture))
        if (c.ratio < requiredControlContrast)
            failures << QStringLiteral("%1: %2 %3:1 (needs 3:1; %4 on %5)")
                            .arg(screen, c.where)
                            .arg(c.ratio, 0, 'f', 2)
                            .arg(c.part.name(), c.behind.name());
    return failures;
}

}  // namespace quorvel::test

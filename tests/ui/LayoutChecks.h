#pragma once

// Measures of a window as a person sees it: whether a text is drawn in a
// grabbed picture, whether an item lies wholly where it can be seen, and
// whether content larger than its view shows a scroll bar.

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace quorvel::test {

// The item's rectangle in window coordinates.
inline QRectF sceneRect(const QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The pixels of `picture` (a grab of the item's window) inside `area` (window
// coordinates) that differ clearly from the colour most of them share, that is
// from the background; in device pixels of the picture.
inline QList<QPoint> ink(const QImage& picture, const QQuickWindow* window, const QRectF& area) {
    const qreal scale = picture.width() / qMax<qreal>(1, window->width());
    const QRect pixels = QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale)
                             .toAlignedRect()
                             .intersected(picture.rect());
    if (pixels.isEmpty()) return {};
    QHash<QRgb, int> counts;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) ++counts[picture.pixel(x, y)];
    const QRgb background = std::max_element(counts.cbegin(), counts.cend()).key();
    QList<QPoint> found;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y)
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int difference = std::abs(qRed(p) - qRed(background)) + std::abs(qGreen(p) - qGreen(background)) +
                                   std::abs(qBlue(p) - qBlue(background));
            if (difference > 60) found << QPoint(x, y);
        }
    return found;
}

// The smallest rectangle holding the ink inside `area`; empty without any.
inline QRect inkBounds(const QImage& picture, const QQuickWindow* window, const QRectF& area) {
    QRect bounds;
    for (const QPoint& p : ink(picture, window, area)) bounds |= QRect(p, QSize(1, 1));
    return bounds;
}

// Whether the text item's text is drawn in `picture`: ink where its text lies
// (the painted width from the left, the item's height); an en dash alone
// leaves a few pixels.
inline bool textIsDrawn(const QImage& picture, const QQuickItem* text) {
    const qreal painted = text->property("contentWidth").toReal();
    if (text->property("text").toString().isEmpty() || painted <= 0) return false;
    const QRectF rect = sceneRect(text);
    const qreal width = qMin(rect.width(), painted);
    const int alignment = text->property("horizontalAlignment").toInt();
    const qreal left = alignment & Qt::AlignRight     ? rect.right() - width
                       : alignment & Qt::AlignHCenter ? rect.center().x() - width / 2
                                                      : rect.left();
    return ink(picture, text->window(), QRectF(left, rect.top(), width, rect.height())).size() >= 3;
}

inline QString nameOf(const QQuickItem* item) {
    return item->objectName().isEmpty() ? QString::fromLatin1(item->metaObject()->className()) : item->objectName();
}

// Where the item is not wholly visible: the window's edge or a clipping
// ancestor that cuts it, as a sentence for the failure message; empty when
// nothing cuts it. Within a scrolling view only the directions in which it
// does not scroll count (the view's bar is scrollBarsMissing()'s business),
// and the view itself is measured in its place. Half a pixel is forgiven.
inline QString cutOff(const QQuickItem* item) {
    const QQuickWindow* window = item->window();
    if (!window) return QStringLiteral("not in a window");
    const QRectF rect = sceneRect(item).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto describe = [&](const QString& by, const QRectF& bounds) {
        return QStringLiteral("%1 at (%2,%3 %4x%5) cut by %6 (%7,%8 %9x%10)")
            .arg(nameOf(item))
            .arg(rect.x())
            .arg(rect.y())
            .arg(rect.width())
            .arg(rect.height())
            .arg(by)
            .arg(bounds.x())
            .arg(bounds.y())
            .arg(bounds.width())
            .arg(bounds.height());
    };
    for (const QQuickItem* ancestor = item->parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        const bool scrolls = ancestor->inherits("QQuickFlickable");
        if (!ancestor->clip() && !scrolls) continue;
        const QRectF bounds = sceneRect(ancestor);
        if (!scrolls) {
            if (!bounds.contains(rect)) return describe(nameOf(ancestor), bounds);
            continue;
        }
        const bool acrossFits = ancestor->property("contentWidth").toReal() <= ancestor->width() + 1;
        const bool downFits = ancestor->property("contentHeight").toReal() <= ancestor->height() + 1;
        if ((acrossFits && (rect.left() < bounds.left() || rect.right() > bounds.right())) ||
            (downFits && (rect.top() < bounds.top() || rect.bottom() > bounds.bottom())))
            return describe(nameOf(ancestor), bounds);
        return cutOff(ancestor);
    }
    const QRectF windowRect(0, 0, window->width(), window->height());
    if (!windowRect.contains(rect)) return describe(QStringLiteral("the window"), windowRect);
    return {};
}

// Whether the item and every ancestor are shown (opacity above zero included).
inline bool isShown(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0) return false;
    return true;
}

// The scrolling views under `root` whose content is taller (or wider) than the
// view but show no scroll bar for it, as sentences; empty when every one shows
// its bar. A bar counts as shown when its handle is drawn at rest. A view that
// follows another (a table's header) is left to the other.
inline QStringList scrollBarsMissing(QQuickItem* root) {
    QStringList missing;
    const auto barShown = [](const QQuickItem* flickable, Qt::Orientation orientation) {
        // A ScrollView keeps its bars beside its view.
        QList<QQuickItem*> candidates = flickable->childItems();
        if (flickable->parentItem() && flickable->parentItem()->inherits("QQuickScrollView"))
            candidates += flickable->parentItem()->childItems();
        for (const QQuickItem* child : std::as_const(candidates)) {
            if (!child->inherits("QQuickScrollBar") || !isShown(child)) continue;
            if (child->property("orientation").toInt() != orientation) continue;
            const auto* handle = child->property("contentItem").value<QQuickItem*>();
            if (handle && handle->isVisible() && handle->opacity() > 0 && handle->height() > 0 && handle->width() > 0)
                return true;
        }
        return false;
    };
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (!isShown(at)) return;
        // A header view scrolls with its table, whose bar serves both.
        const bool followsAnother = at->property("syncView").value<QObject*>() != nullptr;
        if (at->inherits("QQuickFlickable") && !followsAnother) {
            const qreal contentHeight = at->property("contentHeight").toReal();
            const qreal contentWidth = at->property("contentWidth").toReal();
            const QString name =
                at->objectName().isEmpty() ? QString::fromLatin1(at->metaObject()->className()) : at->objectName();
            if (contentHeight > at->height() + 1 && !barShown(at, Qt::Vertical))
                missing << QStringLiteral("%1 scrolls %2 in %3 without a bar")
                               .arg(name)
                               .arg(contentHeight)
                               .arg(at->height());
            if (contentWidth > at->width() + 1 && !barShown(at, Qt::Horizontal))
                missing << QStringLiteral("%1 scrolls %2 across %3 without a bar")
                               .arg(name)
                               .arg(contentWidth)
                               .arg(at->width());
        }
        for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(root);
    return missing;
}

// Every shown control and text under `root` that something cuts, as
// sentences (see cutOff()); empty when all of them can be seen whole. A text
// that runs past its own box without eliding counts as cut too, and so does
// anything reaching out of `root` itself (a sheet, which does not clip, drawn
// over what lies behind it).
inline QStringList cutOffItems(QQuickItem* root) {
    const QRectF frame = sceneRect(root).adjusted(-0.5, -0.5, 0.5, 0.5);
    QStringList found;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (!isShown(at)) return;
        const bool isText = at->inherits("QQuickText") && !at->property("text").toString().isEmpty();
        const bool isControl = at->inherits("QQuickAbstractButton") || at->inherits("QQuickTextInput") ||
                               at->inherits("QQuickComboBox") || at->inherits("QQuickSwitch");
        if ((isText || isControl) && at->width() > 0 && at->height() > 0) {
            QString problem = cutOff(at);
            // Inside a scrolling view, the view is what must lie within.
            const QQuickItem* placed = at;
            for (const QQuickItem* a = at->parentItem(); a && a != root; a = a->parentItem())
                if (a->inherits("QQuickFlickable")) placed = a;
            if (problem.isEmpty() && !frame.contains(sceneRect(placed)))
                problem = QStringLiteral("%1 reaches out of %2").arg(nameOf(at), nameOf(root));
            if (problem.isEmpty() && isText && at->property("elide").toInt() == 0 &&
                at->property("contentWidth").toReal() > at->width() + 1)
                problem = QStringLiteral("%1 (\"%2\") runs %3 past its width %4")
                              .arg(nameOf(at), at->property("text").toString())
                              .arg(at->property("contentWidth").toReal() - at->width())
                              .arg(at->width());
            if (!problem.isEmpty()) found << problem;
        }
        for (QQuickItem* child : at->childItems()) walk(child);
    };
    walk(root);
    return found;
}

// Where an open dialog's title and buttons crowd its edges more than its body
// does, as sentences; empty when the title starts where the body starts, keeps
// as far from the top, and the buttons keep the body's inset from the trailing
// edge and at least as much from the bottom.
inline QStringList crowdedEdges(const QObject* dialog) {
    const auto* background = dialog->property("background").value<QQuickItem*>();
    const auto* body = dialog->property("contentItem").value<QQuickItem*>();
    if (!background || !body) return {QStringLiteral("no background or body")};
    const QRectF box = sceneRect(background);
    const QRectF content = sceneRect(body);
    const qreal inset = content.left() - box.left();
    QStringList found;
    const auto expect = [&](bool kept, const QString& what, qreal at) {
        if (!kept) found << QStringLiteral("%1 %2 from the edge, the body %3").arg(what).arg(at).arg(inset);
    };
    if (auto* header = dialog->property("header").value<QQuickItem*>(); header && isShown(header)) {
        // The title's text: the header, or the first text it holds.
        const QQuickItem* text = header;
        const std::function<const QQuickItem*(const QQuickItem*)> firstText = [&](const QQuickItem* at) {
            if (at->inherits("QQuickText")) return at;
            for (const QQuickItem* child : at->childItems())
                if (const QQuickItem* found = firstText(child)) return found;
            return static_cast<const QQuickItem*>(nullptr);
        };
        if (const QQuickItem* found = firstText(header)) text = found;
        const QRectF title = sceneRect(text);
        const qreal left = title.left() + text->property("leftPadding").toReal() - box.left();
        const qreal top = title.top() + text->property("topPadding").toReal() - box.top();
        expect(std::abs(left - inset) < 0.5, QStringLiteral("the title starts"), left);
        expect(top > inset - 0.5, QStringLiteral("the title stands"), top);
    }
    QRectF buttons;
    const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
        if (!isShown(at)) return;
        if (at->inherits("QQuickAbstractButton")) buttons |= sceneRect(at);
        for (QQuickItem* child : at->childItems()) walk(child);
    };
    if (auto* footer = dialog->property("footer").value<QQuickItem*>()) walk(footer);
    if (!buttons.isEmpty()) {
        expect(std::abs(box.right() - buttons.right() - (box.right() - content.right())) < 0.5,
               QStringLiteral("the buttons end"), box.right() - buttons.right());
        expect(box.bottom() - buttons.bottom() > inset - 0.5, QStringLiteral("the buttons stand"),
               box.bottom() - buttons.bottom());
    }
    return found;
}

}  // namespace quorvel::test

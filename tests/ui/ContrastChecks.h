#pragma once

// How legible the texts of a drawn window are: every shown text item (labels,
// fields, placeholders, menu entries, dialog texts) measured against the colour
// actually drawn behind it in a grabbed picture, as WCAG 2 measures contrast.

#include "ColorMath.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QScreen>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace quorvel::test {

struct TextContrast {
    QString where;  // the nearest named item and the text
    QColor text;    // as drawn: the item's colour at its opacity over the background
    QColor background;
    double ratio = 0;
    double required = 4.5;
};

namespace contrast_detail {

inline bool isTextItem(const QQuickItem* item) {
    return item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
}

// WCAG's large text: 18 pt, or 14 pt in bold.
inline bool isLarge(const QFont& font, const QQuickWindow* window) {
    const qreal dpi = window->screen() ? window->screen()->logicalDotsPerInch() : 96.0;
    const qreal points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / dpi;
    return points >= 18 || (points >= 14 && font.weight() >= QFont::Bold);
}

// The colour most of the area shows that is not the text's own: glyphs cover
// a small share of a text's box, and anti-aliasing spreads theirs over many
// shades.
inline QColor backgroundIn(const QImage& picture, const QRect& area, const QColor& glyph) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y) | 0xff000000u];
    QRgb best = 0;
    int bestCount = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (ColorMath::contrastRatio(QColor(it.key()), glyph) < 1.05) continue;
        if (it.value() > bestCount) {
            best = it.key();
            bestCount = it.value();
        }
    }
    return bestCount < 0 ? glyph : QColor(best);
}

// The item's name for a report: its own or its nearest named ancestor's.
inline QString nameOf(const QQuickItem* item) {
    for (const QQuickItem* at = item; at; at = at->parentItem())
        if (!at->objectName().isEmpty()) return at->objectName();
    return QString::fromLatin1(item->metaObject()->className());
}

// The open popups' items (menus, dialogs), which cover what is beneath them.
// A tooltip covers nothing and no key closes it: it stays while the pointer
// rests on what it explains, as after a right click closed with Escape.
inline QList<QQuickItem*> openPopups(QQuickWindow* window) {
    QList<QQuickItem*> popups;
    for (QQuickItem* child : window->contentItem()->childItems()) {
        if (!child->inherits("QQuickOverlay")) continue;
        for (QQuickItem* item : child->childItems())
            if (item->isVisible() && item->inherits("QQuickPopupItem") &&
                !(item->parent() && item->parent()->inherits("QQuickToolTip")))
                popups.append(item);
    }
    return popups;
}

}  // namespace contrast_detail

// Every shown, enabled text of `window` with its contrast in `picture` (the
// window grabbed as it is now). With a menu or dialog open only the texts of
// the open popups count: what lies beneath them is covered or dimmed.
inline QList<TextContrast> textContrasts(QQuickWindow* window, const QImage& picture) {
    using namespace contrast_detail;
    QList<TextContrast> found;
    const QRectF bounds(QPointF(0, 0), QSizeF(picture.size()) / picture.devicePixelRatio());
    const qreal scale = picture.devicePixelRatio();
    std::function<void(QQuickItem*, qreal, QRectF)> walk = [&](QQuickItem* item, qreal opacity, QRectF clip) {
        if (!item->isVisible() || item->opacity() <= 0) return;
        opacity *= item->opacity();
        const QRectF box = item->mapRectToScene(item->boundingRect());
        if (item->clip()) clip &= box;
        if (isTextItem(item) && item->isEnabled() && !item->property("text").toString().trimmed().isEmpty()) {
            const QRect area = QRectF(QPointF((box & clip).topLeft() * scale), QSizeF((box & clip).size() * scale))
                                   .toAlignedRect()
                                   .intersected(picture.rect());
            if (area.width() > 1 && area.height() > 1) {
                const QColor color = item->property("color").value<QColor>();
                const QColor background = backgroundIn(picture, area, color);
                const QColor drawn = ColorMath::composite(color, color.alphaF() * opacity, background);
                const bool large = isLarge(item->property("font").value<QFont>(), window);
                found.append(
                    {QStringLiteral("%1 \"%2\"").arg(contrast_detail::nameOf(item), item->property("text").toString()),
                     drawn, background, ColorMath::contrastRatio(drawn, background), large ? 3.0 : 4.5});
            }
        }
        for (QQuickItem* child : item->childItems()) walk(child, opacity, clip);
    };
    const QList<QQuickItem*> popups = openPopups(window);
    if (popups.isEmpty()) {
        walk(window->contentItem(), 1.0, bounds);
    } else {
        for (QQuickItem* popup : popups) walk(popup, 1.0, bounds);
    }
    return found;
}

// One line per text below its required contrast, headed by `screen`.
inline QStringList contrastFailures(QQuickWindow* window, const QImage& picture, const QString& screen) {
    QStringList failures;
    for (const TextContrast& text : textContrasts(window, picture))
        if (text.ratio < text.required)
            failures << QStringLiteral("%1: %2 %3:1 (needs %4:1; %5 on %6)")
                            .arg(screen, text.where)
                            .arg(text.ratio, 0, 'f', 2)
                            .arg(text.required)
                            .arg(text.text.name(), text.background.name());
    return failures;
}

}  // namespace quorvel::test

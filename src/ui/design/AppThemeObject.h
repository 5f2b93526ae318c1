#pragma once

#include "AppTheme.h"
#include "SystemPalette.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QQuickWindow>

class QJSEngine;
class QQmlEngine;

namespace quorvel {

// The theme as QML sees it: the named colours of the application's current
// palette, re-resolved whenever the palette changes (the desktop switching
// between light and dark, or a new accent), the text sizes, and the steps of
// spacing, corner radii and strokes that views use instead of numbers.
class AppThemeObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(AppTheme)
    QML_SINGLETON
    Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
    Q_PROPERTY(QColor canvas READ canvas NOTIFY changed)
    Q_PROPERTY(QColor surface READ surface NOTIFY changed)
    Q_PROPERTY(QColor raised READ raised NOTIFY changed)
    Q_PROPERTY(QColor border READ border NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor download READ download NOTIFY changed)
    Q_PROPERTY(QColor warning READ warning NOTIFY changed)
    Q_PROPERTY(QColor danger READ danger NOTIFY changed)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
    Q_PROPERTY(QColor supportText READ supportText NOTIFY changed)
    Q_PROPERTY(QColor primaryText READ primaryText NOTIFY changed)
    Q_PROPERTY(QColor placeholderText READ placeholderText NOTIFY changed)
    Q_PROPERTY(QColor successText READ successText NOTIFY changed)
    Q_PROPERTY(QColor warningText READ warningText NOTIFY changed)
    Q_PROPERTY(QColor dangerText READ dangerText NOTIFY changed)
    Q_PROPERTY(QColor downloadText READ downloadText NOTIFY changed)
    Q_PROPERTY(QColor accentText READ accentText NOTIFY changed)
    Q_PROPERTY(QColor accentContrastingText READ accentContrastingText NOTIFY changed)
    // Text sizes in points: the desktop's font size for body text, and the
    // smaller callout and caption steps below it.
    Q_PROPERTY(qreal bodySize READ bodySize NOTIFY changed)
    Q_PROPERTY(qreal calloutSize READ calloutSize NOTIFY changed)
    Q_PROPERTY(qreal captionSize READ captionSize NOTIFY changed)
    // Titles, largest first: a screen's, a dialog's, a small window's.
    Q_PROPERTY(qreal title1Size READ title1Size NOTIFY changed)
    Q_PROPERTY(qreal title2Size READ title2Size NOTIFY changed)
    Q_PROPERTY(qreal title3Size READ title3Size NOTIFY changed)
    // In points (AppTheme.h says where each goes).
    Q_PROPERTY(qreal spacingXXSmall READ spacingXXSmall CONSTANT)
    Q_PROPERTY(qreal spacingXSmall READ spacingXSmall CONSTANT)
    Q_PROPERTY(qreal spacingSmall READ spacingSmall CONSTANT)
    Q_PROPERTY(qreal spacingMedium READ spacingMedium CONSTANT)
    Q_PROPERTY(qreal spacingLarge READ spacingLarge CONSTANT)
    Q_PROPERTY(qreal spacingXLarge READ spacingXLarge CONSTANT)
    Q_PROPERTY(qreal spacingXXLarge READ spacingXXLarge CONSTANT)
    Q_PROPERTY(qreal radiusSmall READ radiusSmall CONSTANT)
    Q_PROPERTY(qreal radiusMedium READ radiusMedium CONSTANT)
    Q_PROPERTY(qreal radiusLarge READ radiusLarge CONSTANT)
    Q_PROPERTY(qreal radiusXLarge READ radiusXLarge CONSTANT)
    Q_PROPERTY(qreal hairline READ hairline CONSTANT)
    Q_PROPERTY(qreal divider READ divider CONSTANT)

public:
    // The process's theme, following the application palette.
    static AppThemeObject* instance();
    static AppThemeObject* create(QQmlEngine*, QJSEngine*);

    const SystemPalette& palette() const { return palette_; }
    QColor color(ThemeColor name) const;

    bool isDark() const { return palette_.isDark; }
    QColor canvas() const { return color(ThemeColor::canvas); }
    QColor surface() const { return color(ThemeColor::surface); }
    QColor raised() const { return color(ThemeColor::raised); }
    QColor border() const { return color(ThemeColor::border); }
    QColor accent() const { return color(ThemeColor::accent); }
    QColor download() const { return color(ThemeColor::download); }
    QColor warning() const { return color(ThemeColor::warning); }
    QColor danger() const { return color(ThemeColor::danger); }
    QColor secondary() const { return color(ThemeColor::secondary); }
    QColor tertiary() const { return color(ThemeColor::tertiary); }
    QColor supportText() const { return color(ThemeColor::supportText); }
    QColor primaryText() const { return color(ThemeColor::primaryText); }
    QColor placeholderText() const { return color(ThemeColor::placeholderText); }
    // What the controls of a tied window draw with (AppTheme::controlPalette).
    const QPalette& controlPalette() const { return controlPalette_; }
    QColor successText() const { return color(ThemeColor::successText); }
    QColor warningText() const { return color(ThemeColor::warningText); }
    QColor dangerText() const { return color(ThemeColor::dangerText); }
    QColor downloadText() const { return color(ThemeColor::downloadText); }
    QColor accentText() const { return color(ThemeColor::accentText); }
    QColor accentContrastingText() const { return color(ThemeColor::accentContrastingText); }
    qreal bodySize() const { return bodySize_; }
    qreal calloutSize() const { return bodySize_ * 12.0 / 13.0; }
    qreal captionSize() const { return bodySize_ * 10.0 / 13.0; }
    qreal title1Size() const { return bodySize_ * AppTheme::title1Scale; }
    qreal title2Size() const { return bodySize_ * AppTheme::title2Scale; }
    qreal title3Size() const { return bodySize_ * AppTheme::title3Scale; }
    static qreal spacingXXSmall() { return AppTheme::spacingXXSmall; }
    static qreal spacingXSmall() { return AppTheme::spacingXSmall; }
    static qreal spacingSmall() { return AppTheme::spacingSmall; }
    static qreal spacingMedium() { return AppTheme::spacingMedium; }
    static qreal spacingLarge() { return AppTheme::spacingLarge; }
    static qreal spacingXLarge() { return AppTheme::spacingXLarge; }
    static qreal spacingXXLarge() { return AppTheme::spacingXXLarge; }
    static qreal radiusSmall() { return AppTheme::radiusSmall; }
    static qreal radiusMedium() { return AppTheme::radiusMedium; }
    static qreal radiusLarge() { return AppTheme::radiusLarge; }
    static qreal radiusXLarge() { return AppTheme::radiusXLarge; }
    static qreal hairline() { return AppTheme::hairline; }
    static qreal divider() { return AppTheme::divider; }

    // A caller's colour (a button's tint) made legible as text.
    Q_INVOKABLE QColor legible(const QColor& color) const;
    // An entry's text (or symbol) of a menu or list in colour `own`, highlighted or not.
    Q_INVOKABLE QColor entryText(const QColor& own, bool highlighted) const;
    // The colour at `opacity` times its own alpha.
    Q_INVOKABLE QColor withOpacity(const QColor& color, qreal opacity) const;
    // Gives the window, and every control, menu and dialog in it, the theme's
    // control palette, now and whenever the theme changes. Each window of the
    // application calls it once.
    Q_INVOKABLE void tiePalette(QQuickWindow* window);

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AppThemeObject(QObject* parent);
    void refresh();
    void applyPalette(QQuickWindow* window) const;

    SystemPalette palette_;
    QColor colors_[static_cast<int>(ThemeColor::accentContrastingText) + 1];
    qreal bodySize_ = 10.0;
    QPalette controlPalette_;
    QList<QPointer<QQuickWindow>> tiedWindows_;
};

}  // namespace quorvel

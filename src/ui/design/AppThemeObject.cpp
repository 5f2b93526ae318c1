/*
 * Keeps one shared snapshot of the application's palette and font, resolved into named colours, a
 * body size and a control palette. The constructor fills it through refresh(), and eventFilter()
 * runs refresh() again when the application reports a new palette or font. Each refresh also
 * rewrites the palettes of the windows registered through tiePalette(), then emits changed() so
 * that bindings read the new values.
 */
#include "AppThemeObject.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>

#include <QQmlEngine>
#include <algorithm>
#include <utility>

namespace quorvel {

// The application object is the parent and so deletes the theme. The QPointer then turns null
// instead of dangling, and a later call would build a new theme.
AppThemeObject* AppThemeObject::instance() {
    static QPointer<AppThemeObject> shared;
    if (!shared) shared = new AppThemeObject(QCoreApplication::instance());
    return shared;
}

AppThemeObject* AppThemeObject::create(QQmlEngine*, QJSEngine*) {
    AppThemeObject* theme = instance();
    // C++ callers share this object, so the QML engine must not delete it when the engine goes
    // away.
    QJSEngine::setObjectOwnership(theme, QJSEngine::CppOwnership);
    return theme;
}

AppThemeObject::AppThemeObject(QObject* parent) : QObject(parent) {
    if (parent) parent->installEventFilter(this);
    refresh();
}

QColor AppThemeObject::color(ThemeColor name) const {
    return colors_[static_cast<int>(name)];
}

QColor AppThemeObject::legible(const QColor& color) const {
    return AppTheme::legibleText(color, palette_);
}

QColor AppThemeObject::entryText(const QColor& own, bool highlighted) const {
    return AppTheme::entryText(own, highlighted, palette_);
}

QColor AppThemeObject::withOpacity(const QColor& color, qreal opacity) const {
    QColor result = color;
    // Opacity is held to 0..1 and multiplies the alpha already there: alpha 0.5 at opacity 0.5
    // gives 0.25.
    result.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

void AppThemeObject::tiePalette(QQuickWindow* window) {
    if (!window) return;
    // Windows destroyed since the last call have left null pointers; they go first, and a window
    // tied twice is listed once.
    tiedWindows_.removeAll(nullptr);
    if (!tiedWindows_.contains(window)) tiedWindows_.append(window);
    applyPalette(window);
}

// Through the window's palette object, group by group: a role set there
// reaches every item and popup of the window in place of its style's default.
void AppThemeObject::applyPalette(QQuickWindow* window) const {
    QObject* palette = window->property("palette").value<QObject*>();
    if (!palette) return;
    static constexpr std::pair<const char*, QPalette::ColorGroup> groups[] = {
        {"active", QPalette::Active}, {"inactive", QPalette::Inactive}, {"disabled", QPalette::Disabled}};
    // These names must match the colour group's properties exactly: setProperty() with an unknown
    // name only adds a dynamic property and changes no colour.
    static constexpr std::pair<const char*, QPalette::ColorRole> roles[] = {
        {"alternateBase", QPalette::AlternateBase},
        {"base", QPalette::Base},
        {"brightText", QPalette::BrightText},
        {"button", QPalette::Button},
        {"buttonText", QPalette::ButtonText},
        {"dark", QPalette::Dark},
        {"highlight", QPalette::Highlight},
        {"highlightedText", QPalette::HighlightedText},
        {"light", QPalette::Light},
        {"link", QPalette::Link},
        {"linkVisited", QPalette::LinkVisited},
        {"mid", QPalette::Mid},
        {"midlight", QPalette::Midlight},
        {"placeholderText", QPalette::PlaceholderText},
        {"shadow", QPalette::Shadow},
        {"text", QPalette::Text},
        {"toolTipBase", QPalette::ToolTipBase},
        {"toolTipText", QPalette::ToolTipText},
        {"window", QPalette::Window},
        {"windowText", QPalette::WindowText},
    };
    for (const auto& [groupName, group] : groups) {
        QObject* colorGroup = palette->property(groupName).value<QObject*>();
        if (!colorGroup) continue;
        for (const auto& [roleName, role] : roles)
            colorGroup->setProperty(roleName, controlPalette_.color(group, role));
    }
}

bool AppThemeObject::eventFilter(QObject* watched, QEvent* event) {
    // Only the parent's events count, and the event is passed on, not consumed.
    if (watched == parent() &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ApplicationFontChange))
        refresh();
    return QObject::eventFilter(watched, event);
}

void AppThemeObject::refresh() {
    palette_ = SystemPalette::fromPalette(QGuiApplication::palette());
    // The loop and the size of colors_ both end at accentContrastingText, so it must stay the last
    // ThemeColor; color() indexes without a check.
    for (int i = 0; i <= static_cast<int>(ThemeColor::accentContrastingText); ++i)
        colors_[i] = AppTheme::color(static_cast<ThemeColor>(i), palette_);
    const QFont font = QGuiApplication::font();
    // pointSizeF() is -1 for a font sized in pixels; 10 points then stand in.
    bodySize_ = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    controlPalette_ = AppTheme::controlPalette(QGuiApplication::palette(), palette_);
    tiedWindows_.removeAll(nullptr);
    for (QQuickWindow* window : std::as_const(tiedWindows_)) applyPalette(window);
    // Comes last, so that listeners find colours, sizes and tied windows already up to date.
    emit changed();
}

}  // namespace quorvel

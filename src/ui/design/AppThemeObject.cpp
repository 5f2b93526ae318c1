#include "AppThemeObject.h"

#include <QEvent>
#include <QFont>
#include <QGuiApplication>
#include <QJSEngine>
#include <QPalette>
#include <QPointer>

#include <QQmlEngine>
#include <algorithm>

namespace quorvel {

AppThemeObject* AppThemeObject::instance() {
    static QPointer<AppThemeObject> shared;
    if (!shared) shared = new AppThemeObject(QCoreApplication::instance());
    return shared;
}

AppThemeObject* AppThemeObject::create(QQmlEngine*, QJSEngine*) {
    AppThemeObject* theme = instance();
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

QColor AppThemeObject::withOpacity(const QColor& color, qreal opacity) const {
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    return result;
}

bool AppThemeObject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() &&
        (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ApplicationFontChange))
        refresh();
    return QObject::eventFilter(watched, event);
}

void AppThemeObject::refresh() {
    palette_ = SystemPalette::fromPalette(QGuiApplication::palette());
    for (int i = 0; i <= static_cast<int>(ThemeColor::accentContrastingText); ++i)
        colors_[i] = AppTheme::color(static_cast<ThemeColor>(i), palette_);
    const QFont font = QGuiApplication::font();
    bodySize_ = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    emit changed();
}

}  // namespace quorvel

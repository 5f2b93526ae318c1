#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace quorvel {

// The symbols the screens name, drawn with the desktop's icon theme: each symbol
// maps to freedesktop icon names (symbolic ones first), tried in order, and to a
// drawing of our own, bundled, for themes that lack them all. GUI thread only.
namespace IconMap {

// Every symbol the map knows.
QStringList symbols();
// The theme names tried for the symbol; empty for a symbol no theme names.
QStringList themeNames(const QString& symbol);
// The bundled drawing's resource path; empty for an unknown symbol.
QString fallbackPath(const QString& symbol);
// The theme's icon, else the bundled drawing; a null icon for an unknown symbol.
QIcon icon(const QString& symbol);
// The symbol painted in one colour at `pixels` (device pixels), on transparency;
// a null image for an unknown symbol or an empty size.
QImage tinted(const QString& symbol, QSize pixels, const QColor& color);

}  // namespace IconMap
}  // namespace quorvel

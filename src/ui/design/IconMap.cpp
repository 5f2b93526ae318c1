/*
 * Turns symbol names into icons and one-colour images. A table, built on first use, gives each
 * symbol its list of theme names; icon walks that list, takes the first name the current theme
 * has, and otherwise uses the bundled SVG. tinted paints what icon returns and keeps only its
 * shape. All lookups start from the same table, so a symbol missing there comes out as an empty or
 * null result.
 */
#include "IconMap.h"

#include <QHash>
#include <QPainter>

namespace quorvel::IconMap {

namespace {

struct Entry {
    const char* symbol;
    QStringList names;  // without "-symbolic": both forms are tried
};

// The lambda fills the map on the first call and nothing changes it afterwards, so references and
// iterators into it stay valid from one call to the next.
const QHash<QString, QStringList>& table() {
    static const QHash<QString, QStringList> map = [] {
        const Entry entries[] = {
            {"plus", {"list-add"}},
            {"minus", {"list-remove"}},
            {"xmark", {"window-close"}},
            {"xmark.circle.fill", {"edit-clear"}},
            {"checkmark", {"object-select"}},
            {"checkmark.circle.fill", {"emblem-ok", "emblem-default"}},
            {"circle", {"radio"}},
            {"chevron.right", {"go-next"}},
            {"plus.circle", {"list-add"}},
            {"arrow.down.circle", {"folder-download", "go-down"}},
            {"arrow.down.circle.fill", {"folder-download", "go-down"}},
            {"pause.circle", {"media-playback-pause"}},
            {"pause.circle.fill", {"media-playback-pause"}},
            {"pause.fill", {"media-playback-pause"}},
            {"play.fill", {"media-playback-start"}},
            {"play.circle", {"media-playback-start"}},
            {"play.rectangle.fill", {"video-x-generic"}},
            {"play.tv", {"tv", "video-display"}},
            {"arrow.clockwise", {"view-refresh"}},
            {"arrow.triangle.2.circlepath.circle.fill", {"emblem-synchronizing", "view-refresh"}},
            {"exclamationmark.triangle.fill", {"dialog-warning"}},
            {"exclamationmark.octagon.fill", {"dialog-error"}},
            {"doc.on.doc", {"edit-copy"}},
            {"square.on.square", {"edit-copy"}},
            {"doc.on.clipboard", {"edit-paste"}},
            {"arrow.up.right", {"go-jump"}},
            {"arrow.up.right.square", {"web-browser"}},
            {"arrow.left.to.line", {"go-first"}},
            {"arrow.right.to.line", {"go-last"}},
            {"arrow.down.right.and.arrow.up.left", {"view-restore"}},
            {"books.vertical", {"accessories-dictionary", "x-office-address-book"}},
            {"tray", {"view-list-bullet"}},
            {"tray.full", {"view-list-bullet"}},
            {"gear", {"emblem-system", "preferences-system"}},
            {"gearshape", {"emblem-system", "preferences-system"}},
            {"waveform", {"audio-x-generic"}},
            {"music.note.list", {"emblem-music", "audio-x-generic"}},
            {"film", {"video-x-generic"}},
            {"folder", {"folder"}},
            {"trash", {"user-trash"}},
            {"scissors", {"edit-cut"}},
            {"sparkles", {"star-new", "starred"}},
            {"link", {"insert-link"}},
            {"magnifyingglass", {"system-search", "edit-find"}},
            {"clock", {"appointment-soon", "preferences-system-time"}},
            {"bolt.fill", {"thunderbolt"}},
            {"captions.bubble", {"media-view-subtitles"}},
            {"captions.bubble.fill", {"media-view-subtitles"}},
            {"shield.checkered", {"security-high"}},
            {"shield", {"security-medium"}},
            {"shield.slash", {"security-low"}},
            {"lock.shield", {"changes-prevent", "channel-secure"}},
            {"internaldrive.fill", {"drive-harddisk"}},
            {"line.3.horizontal.decrease.circle", {"view-sort-descending"}},
            {"ellipsis.circle", {"view-more-horizontal", "view-more"}},
            {"macwindow", {"window-new"}},
            {"safari", {"web-browser"}},
        };
        QHash<QString, QStringList> result;
        for (const Entry& entry : entries) {
            QStringList names;
            // The order matters because icon stops at the first hit. "gear" becomes
            // emblem-system-symbolic, emblem-system, preferences-system-symbolic,
            // preferences-system: the plain form of a first choice still comes before the symbolic
            // form of a second one.
            for (const QString& name : entry.names) names << name + QStringLiteral("-symbolic") << name;
            // insert replaces, so a symbol entered twice above would keep only its last list.
            result.insert(QString::fromLatin1(entry.symbol), names);
        }
        return result;
    }();
    return map;
}

}  // namespace

QStringList symbols() {
    QStringList list = table().keys();
    // QHash returns its keys in no fixed order; sorting makes the list repeatable.
    list.sort();
    return list;
}

QStringList themeNames(const QString& symbol) {
    return table().value(symbol);
}

QString fallbackPath(const QString& symbol) {
    // Without this check an unknown symbol would get a well-formed path too, and a caller could
    // not tell it from a known one.
    if (!table().contains(symbol)) return {};
    return QStringLiteral(":/qt/qml/Quorvel/design/icons/") + symbol + QStringLiteral(".svg");
}

QIcon icon(const QString& symbol) {
    const auto found = table().constFind(symbol);
    if (found == table().constEnd()) return {};
    // The theme is asked again on each call and no result is kept, so a changed icon theme shows
    // at the next call.
    for (const QString& name : *found)
        if (QIcon::hasThemeIcon(name)) return QIcon::fromTheme(name);
    return QIcon(fallbackPath(symbol));
}

QImage tinted(const QString& symbol, QSize pixels, const QColor& color) {
    if (pixels.isEmpty()) return {};
    const QIcon source = icon(symbol);
    if (source.isNull()) return {};
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has uninitialised pixels. Any alpha left in them would be taken for part of the
    // shape by the fill below.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    source.paint(&painter, QRect(QPoint(0, 0), pixels));
    // Symbols are drawn in their shape alone; the colour is the caller's.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    // SourceIn multiplies the colour by the alpha already in the image: an edge pixel at half
    // alpha gets half the colour's strength, an empty one stays empty, and the icon's own colours
    // disappear.
    painter.fillRect(image.rect(), color);
    // Ends the painting explicitly, since the painter itself is destroyed only after the return
    // value has been made from the image.
    painter.end();
    return image;
}

}  // namespace quorvel::IconMap

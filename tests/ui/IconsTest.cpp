/*
 * Checks that symbol names resolve to icons that can really be drawn, by rendering them and
 * counting pixels. The tests go from the name table to single drawings, to the choice between a
 * desktop theme and the bundled drawing, to tinting, and last to a QML item in a window.
 * paintedPixels() serves the drawing and tinting tests, while the window test counts colours in a
 * grab. The icon theme is state of the whole process, so ThemeScope changes it for one block and
 * puts it back.
 */
#include "IconMap.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

// Pixels that are not fully transparent, and whether all of them have `color`'s hue.
int paintedPixels(const QImage& image, const QColor* color = nullptr, bool* allTinted = nullptr) {
    int count = 0;
    // Starts as true and is only ever cleared, so an image without any nearly opaque pixel also
    // reports true. Callers must check the returned count as well.
    if (allTinted) *allTinted = true;
    // ARGB32 keeps colours unmultiplied by alpha, so the channels can be compared with `color`
    // directly.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QColor pixel = argb.pixelColor(x, y);
            if (pixel.alpha() == 0) continue;
            ++count;
            // Fainter edge pixels are counted but their hue is not judged, since colours lose
            // precision at low alpha. For a tint of (200, 30, 40), an opaque (202, 28, 41) passes
            // and (203, 30, 40) does not.
            if (color && allTinted && pixel.alpha() > 200 &&
                (std::abs(pixel.red() - color->red()) > 2 || std::abs(pixel.green() - color->green()) > 2 ||
                 std::abs(pixel.blue() - color->blue()) > 2))
                *allTinted = false;
        }
    return count;
}

// Sets a real icon theme for the scope of a test.
class ThemeScope {
public:
    // The old paths and name are read in the initialiser list, before the body overwrites them.
    ThemeScope(const QStringList& paths, const QString& name)
        : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        QIcon::setThemeSearchPaths(paths);
        QIcon::setThemeName(name);
    }
    // Runs on an early return from ASSERT or GTEST_SKIP too, so later tests get the old theme
    // back.
    ~ThemeScope() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }

private:
    QStringList paths_;
    QString name_;
};

}  // namespace

TEST(Icons, EverySymbolTheScreensNameHasADrawing) {
    // The symbols of the screens, the menus and the sidebar.
    const QStringList used{"arrow.clockwise",
                           "arrow.down.circle",
                           "arrow.down.circle.fill",
                           "arrow.down.right.and.arrow.up.left",
                           "arrow.left.to.line",
                           "arrow.right.to.line",
                           "arrow.triangle.2.circlepath.circle.fill",
                           "arrow.up.right",
                           "arrow.up.right.square",
                           "bolt.fill",
                           "books.vertical",
                           "captions.bubble",
                           "captions.bubble.fill",
                           "checkmark",
                           "checkmark.circle.fill",
                           "chevron.right",
                           "circle",
                           "clock",
                           "doc.on.clipboard",
                           "doc.on.doc",
                           "exclamationmark.octagon.fill",
                           "exclamationmark.triangle.fill",
                           "film",
                           "folder",
                           "gear",
                           "gearshape",
                           "internaldrive.fill",
                           "line.3.horizontal.decrease.circle",
                           "link",
                           "lock.shield",
                           "magnifyingglass",
                           "minus",
                           "music.note.list",
                           "pause.circle.fill",
                           "pause.fill",
                           "play.circle",
                           "play.fill",
                           "play.rectangle.fill",
                           "play.tv",
                           "plus",
                           "plus.circle",
                           "scissors",
                           "shield",
                           "shield.checkered",
                           "shield.slash",
                           "sparkles",
                           "square.on.square",
                           "trash",
                           "tray.full",
                           "waveform",
                           "xmark",
                           "xmark.circle.fill"};
    // The list above is kept by hand: a symbol new to a screen is covered by the first loop only
    // once it is added there. The second loop draws every symbol of the map, used or not.
    const QStringList known = IconMap::symbols();
    for (const QString& symbol : used) EXPECT_TRUE(known.contains(symbol)) << symbol.toStdString();
    for (const QString& symbol : known) {
        // Built from the path alone, so the current icon theme has no say in what is drawn here.
        const QIcon drawing(IconMap::fallbackPath(symbol));
        const QImage image = drawing.pixmap(16, 16).toImage();
        // Stops at the first null image, because a missing plugin would make every further symbol
        // fail for the same reason.
        ASSERT_FALSE(image.isNull()) << symbol.toStdString() << ": the SVG image plugin is missing?";
        const int painted = paintedPixels(image);
        // Of 256 pixels, more than 10 and fewer than all must be painted: neither a blank nor a
        // filled square passes.
        EXPECT_GT(painted, 10) << symbol.toStdString();
        EXPECT_LT(painted, 16 * 16) << symbol.toStdString();
    }
    EXPECT_TRUE(IconMap::fallbackPath("no.such.symbol").isEmpty());
    EXPECT_TRUE(IconMap::icon("no.such.symbol").isNull());
}

TEST(Icons, ThemeFirstThenTheBundledDrawing) {
    {
        // A theme that has nothing: every symbol is the bundled drawing.
        ThemeScope none({QDir::tempPath() + "/no-icon-themes-here"}, "None");
        for (const QString& symbol : IconMap::symbols()) {
            const QIcon icon = IconMap::icon(symbol);
            EXPECT_FALSE(icon.isNull()) << symbol.toStdString();
            // An icon loaded from a file has no name, while one from a theme carries its theme
            // name. That is how this test tells the two sources apart.
            EXPECT_TRUE(icon.name().isEmpty()) << symbol.toStdString();
        }
    }
    // The skip comes after the first block, so the bundled drawings are checked on machines
    // without this theme too.
    if (!QDir("/usr/share/icons/Adwaita").exists()) GTEST_SKIP() << "no Adwaita icon theme here";
    ThemeScope adwaita({"/usr/share/icons"}, "Adwaita");
    // Counts the symbols the theme supplied. At most two may fall back to the bundled drawing
    // before the last check fails.
    int fromTheme = 0;
    for (const QString& symbol : IconMap::symbols()) {
        const QIcon icon = IconMap::icon(symbol);
        if (!icon.name().isEmpty()) {
            ++fromTheme;
            EXPECT_TRUE(IconMap::themeNames(symbol).contains(icon.name())) << symbol.toStdString();
            EXPECT_TRUE(icon.name().endsWith("-symbolic")) << symbol.toStdString() << " prefers symbolic icons";
        }
    }
    // Names are real freedesktop names: a common theme has nearly all of them.
    EXPECT_GE(fromTheme, IconMap::symbols().size() - 2);
}

TEST(Icons, TintedInOneColour) {
    // The three channels lie further apart than the tolerance of 2, so swapped channels would be
    // noticed.
    const QColor tint(200, 30, 40);
    const QImage image = IconMap::tinted("exclamationmark.triangle.fill", QSize(32, 32), tint);
    ASSERT_EQ(image.size(), QSize(32, 32));
    bool allTinted = false;
    // The count keeps the tint check from passing on an empty image, for which `allTinted` would
    // also be true.
    EXPECT_GT(paintedPixels(image, &tint, &allTinted), 100);
    EXPECT_TRUE(allTinted);
    // An empty size and an unknown symbol both give a null image rather than a blank one.
    EXPECT_TRUE(IconMap::tinted("exclamationmark.triangle.fill", QSize(0, 0), tint).isNull());
    EXPECT_TRUE(IconMap::tinted("unknown", QSize(16, 16), tint).isNull());
}

TEST(Icons, SymbolIconDrawsInAWindow) {
    test::QmlTestWindow qml;
    QQuickWindow* window = qml.show(R"(
        color: "white"
        SymbolIcon { objectName: "icon"; name: "trash"; size: 24; color: "#0000ff" }
        SymbolIcon { objectName: "unknown"; name: "no.such.symbol" })",
                                    QSize(60, 40));
    ASSERT_TRUE(window) << qml.error();
    auto* icon = window->findChild<QQuickItem*>("icon");
    // The QML sets `size` alone, and both width and height must follow it.
    EXPECT_EQ(icon->width(), 24);
    EXPECT_EQ(icon->height(), 24);
    EXPECT_TRUE(icon->property("valid").toBool());
    EXPECT_FALSE(window->findChild<QQuickItem*>("unknown")->property("valid").toBool());
    // The QML gives the icon no position, so it is looked for in the top left 24 by 24 pixels.
    const QImage picture = window->grabWindow().copy(0, 0, 24, 24);
    int blue = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // The white background has full blue as well, so low red is what marks the icon. A
            // half-covered edge pixel of about (128, 128, 255) is left out.
            if (c.blue() > 200 && c.red() < 80) ++blue;
        }
    EXPECT_GT(blue, 30);
}

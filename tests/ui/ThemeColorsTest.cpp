/*
 * Checks how theme colours are derived from a desktop palette and how legible they come out. The
 * colour arithmetic is tested first, because the later tests use its contrast ratio as their
 * measure. Most theme tests then build a QPalette, turn it into a SystemPalette, ask AppTheme for
 * a colour and compare that with the backgrounds it may lie on. Two tests go through the live
 * theme object instead: they replace the application's palette, read the theme straight after, and
 * put the original back, since that palette is shared by the whole process.
 */
#include "AppTheme.h"
#include "AppThemeObject.h"
#include "ColorMath.h"
#include "QmlTestSupport.h"
#include "SystemPalette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQuickWindow>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Light and dark desktops with a chosen window and accent colour.
SystemPalette palette(QColor window, QColor accent = QColor(0x30, 0x8c, 0xc6)) {
    // Sets four roles and leaves the rest at QPalette's defaults, so a test built on this should
    // depend on these four alone.
    QPalette p;
    const bool dark = ColorMath::isDarkBackground(window);
    p.setColor(QPalette::Window, window);
    // Fields are darker than a dark window but white on a light one. darker(120) divides the HSV
    // value by 1.2, so a window of 0x60 gets fields of about 0x50.
    p.setColor(QPalette::Base, dark ? window.darker(120) : QColor(Qt::white));
    p.setColor(QPalette::WindowText, dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(Qt::black));
    p.setColor(QPalette::Highlight, accent);
    return SystemPalette::fromPalette(p);
}

// The tolerance lets through the rounding of QColor's 16-bit channels, about 0.000015 a step, but
// not a colour cut to 8 bits: 0.13 would become 33/255 = 0.1294, which is off by 0.0006 and fails.
void expectComponents(const QColor& c, double r, double g, double b, double a = 1.0) {
    EXPECT_NEAR(c.redF(), r, 1e-4);
    EXPECT_NEAR(c.greenF(), g, 1e-4);
    EXPECT_NEAR(c.blueF(), b, 1e-4);
    EXPECT_NEAR(c.alphaF(), a, 1e-4);
}

}  // namespace

TEST(ColorMath, LuminanceAndContrastFollowWcag) {
    EXPECT_DOUBLE_EQ(ColorMath::relativeLuminance(Qt::white), 1.0);
    EXPECT_DOUBLE_EQ(ColorMath::relativeLuminance(Qt::black), 0.0);
    // The ratio is (lighter + 0.05) / (darker + 0.05), here 1.05 / 0.05 = 21, the largest there
    // is. Both argument orders are tried, as callers needn't know which colour is the lighter.
    EXPECT_DOUBLE_EQ(ColorMath::contrastRatio(Qt::white, Qt::black), 21.0);
    EXPECT_DOUBLE_EQ(ColorMath::contrastRatio(Qt::black, Qt::white), 21.0);
    // Below the 0.04045 threshold the curve is linear.
    EXPECT_NEAR(ColorMath::relativeLuminance(QColor::fromRgbF(0.04f, 0.04f, 0.04f)), 0.04 / 12.92, 1e-6);
    // Above the threshold the curve is a power: ((0.5 + 0.055) / 1.055) ^ 2.4 = 0.21404. The three
    // channel weights add up to 1, so a grey's luminance equals that of its single channel.
    EXPECT_NEAR(ColorMath::relativeLuminance(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), 0.21404, 1e-4);
    // Full red alone leaves just the weight of the red channel.
    EXPECT_NEAR(ColorMath::relativeLuminance(QColor(Qt::red)), 0.2126, 1e-9);
    // Alpha is ignored; what can't be converted counts as white.
    EXPECT_DOUBLE_EQ(ColorMath::relativeLuminance(QColor(0, 0, 0, 10)), 0.0);
    // A default-constructed QColor is invalid, and it must still give a number rather than spoil a
    // later ratio.
    EXPECT_DOUBLE_EQ(ColorMath::relativeLuminance(QColor()), 1.0);
    // Other colour models are converted first.
    EXPECT_NEAR(ColorMath::relativeLuminance(QColor::fromHsvF(0, 0, 1)), 1.0, 1e-9);
}

// The switch from light to dark lies somewhere between the greys 0x80 and 0x60. The cases pin
// those two sides and leave the exact limit open, so it can move between them without failing
// here.
TEST(ColorMath, DarknessIsJudgedFromTheWindowColour) {
    EXPECT_FALSE(SystemPalette::light().isDark);
    EXPECT_TRUE(SystemPalette::dark().isDark);
    struct Case {
        QColor window;
        bool dark;
    } const cases[] = {{Qt::white, false},
                       {QColor(0xef, 0xef, 0xef), false},
                       {QColor(0x80, 0x80, 0x80), false},
                       {QColor(0x60, 0x60, 0x60), true},
                       {QColor(0x2a, 0x2e, 0x32), true},
                       {Qt::black, true}};
    // Goes through the palette helper, so what is tested is the flag that fromPalette sets, not
    // the helper's own choice of field colour.
    for (const Case& c : cases) EXPECT_EQ(palette(c.window).isDark, c.dark) << c.window.name().toStdString();
}

// Covers the outcomes of the search: nothing to do, a blend towards black on a light window, a
// blend towards white on a dark one, and a ratio out of reach. Alpha takes no part in the ratio
// and has to come back as it went in.
TEST(ColorMath, LegibilitySearch) {
    const SystemPalette light = palette(QColor(0xef, 0xef, 0xef));
    const SystemPalette dark = palette(QColor(0x35, 0x35, 0x35));

    // Already legible: only converted, alpha kept.
    const QColor deepBlue = QColor::fromRgbF(0.0f, 0.1f, 0.5f, 0.4f);
    // This blue has about 12.6:1 on the window, far above 4.5, so the result must equal the input,
    // its alpha of 0.4 included.
    EXPECT_EQ(ColorMath::adjustedForLegibility(deepBlue, 4.5, light), deepBlue);
    const QColor hsv = QColor::fromHsv(240, 255, 120);
    // Only the colour model is compared, because QColor's equality also compares the model: an HSV
    // colour and its RGB twin are unequal.
    EXPECT_EQ(ColorMath::adjustedForLegibility(hsv, 4.5, light).spec(), QColor::Rgb);
    // Exactly reaching the ratio counts as reaching it.
    const QColor grey(0x76, 0x76, 0x76);
    // The grey's own ratio, about 3.95, is handed back as the target. A search that asked for more
    // than the target, instead of at least it, would change the colour.
    const double exact = ColorMath::contrastRatio(grey, light.windowBackground);
    EXPECT_EQ(ColorMath::adjustedForLegibility(grey, exact, light), grey);

    // A light accent on a light window becomes a darker shade of itself, not black.
    const QColor sky(0x8f, 0xd3, 0xff);
    const QColor darker = ColorMath::adjustedForLegibility(sky, 4.5, light);
    EXPECT_GE(ColorMath::contrastRatio(darker, light.windowBackground), 4.5);
    // The upper bound shows that the search stops close to the target: simply returning a very
    // dark colour would pass the check above but fail this one.
    EXPECT_LT(ColorMath::contrastRatio(darker, light.windowBackground), 4.6);
    // More blue than red means that the tint survived the darkening.
    EXPECT_GT(darker.blueF(), darker.redF());
    EXPECT_NE(darker, QColor(Qt::black));
    EXPECT_NEAR(darker.hueF(), sky.hueF(), 0.01) << "a straight blend towards black keeps the hue";

    // On a dark window a colour is lightened towards white, never to white itself.
    const QColor red(0xc0, 0x1c, 0x28, 200);
    // The red starts at about 2:1 on this window, so it has to be lightened to reach 4.5.
    const QColor lighter = ColorMath::adjustedForLegibility(red, 4.5, dark);
    EXPECT_GE(ColorMath::contrastRatio(lighter, dark.windowBackground), 4.5);
    EXPECT_GT(lighter.redF(), lighter.greenF());
    EXPECT_GT(ColorMath::relativeLuminance(lighter), ColorMath::relativeLuminance(red));
    // The blend is between the colour channels; the alpha of 200 is carried over.
    EXPECT_EQ(lighter.alpha(), 200);

    // A ratio no blend can reach leaves the colour as it was.
    EXPECT_EQ(ColorMath::adjustedForLegibility(red, 22.0, dark), red);
}

// The two appearances follow different rules. On light windows the colours are constants, compared
// channel by channel; on dark ones they are computed from the system's colours, so only their
// properties can be checked: enough contrast, still coloured, and not darker than a plain
// adjustment would give.
TEST(AppTheme, StatusTextColoursPerAppearance) {
    const SystemPalette dark = SystemPalette::dark();
    struct Case {
        ThemeColor name;
        double r, g, b;  // the fixed light colour
        QColor system;   // what the dark colour is made from
    } const cases[] = {
        {ThemeColor::successText, 0.13, 0.46, 0.30, dark.green},
        {ThemeColor::warningText, 0.55, 0.34, 0.0, dark.orange},
        {ThemeColor::dangerText, 0.68, 0.13, 0.13, dark.red},
        {ThemeColor::downloadText, 0.0, 0.35, 0.68, dark.blue},
    };
    // Light windows of any shade take the fixed colours unchanged.
    for (const QColor window : {QColor(Qt::white), QColor(0xef, 0xef, 0xef), QColor(0xa0, 0xa0, 0xa0)}) {
        // 0xa0 is the darkest window tried here that still counts as light. The assertion below
        // guards that, since on a dark palette the fixed colours wouldn't apply.
        const SystemPalette light = palette(window);
        ASSERT_FALSE(light.isDark);
        for (const Case& c : cases) expectComponents(AppTheme::color(c.name, light), c.r, c.g, c.b);
    }
    // Dark: legible on the window, on fields and set-off areas, and on the
    // accent's tints over them, yet no further from the system colour than that.
    QList<QColor> backgrounds;
    // Each of the three surfaces is added twice, plain and under the accent at its strongest tint,
    // which makes six backgrounds. A blue accent usually lightens a dark surface, so the tinted
    // ones tend to be the harder to read on.
    for (const QColor& under : {dark.windowBackground, dark.controlBackground, dark.underPageBackground})
        backgrounds << under << ColorMath::composite(dark.controlAccent, AppTheme::accentTintCeiling, under);
    for (const Case& c : cases) {
        // One colour per name has to serve all six backgrounds, because the caller doesn't say
        // what it will draw on.
        const QColor text = AppTheme::color(c.name, dark);
        for (const QColor& background : backgrounds)
            EXPECT_GE(ColorMath::contrastRatio(text, background), AppTheme::legibleRatio)
                << background.name().toStdString();
        // Plain white would pass the contrast checks too, but it would lose the colour that tells
        // the states apart.
        EXPECT_NE(text, QColor(Qt::white));
        // This is the adjustment for the palette's window alone. Meeting more backgrounds can ask
        // for more lightening but not for less, so the theme's colour has to be at least as light
        // as this.
        const QColor plain = ColorMath::adjustedForLegibility(c.system, 4.5, dark);
        EXPECT_GE(ColorMath::relativeLuminance(text), ColorMath::relativeLuminance(plain))
            << "lightened, never darkened";
    }
    // The dark red needs lightening on this window; it stays a red.
    const QColor dangerText = AppTheme::color(ThemeColor::dangerText, dark);
    // Makes sure the case is a real one: if the system red were already legible here, the check
    // below would say nothing about lightening.
    EXPECT_LT(ColorMath::contrastRatio(dark.red, dark.windowBackground), 4.5);
    EXPECT_GT(dangerText.redF(), dangerText.greenF() + 0.2);
}

TEST(AppTheme, AccentTextAndPlateLabels) {
    // The accents are chosen to clash with their windows, a pale one on light grey and a deep one
    // on dark grey, so neither can be used as text unchanged.
    const QColor paleAccent(0xa8, 0xe0, 0xff);
    const SystemPalette light = palette(QColor(0xef, 0xef, 0xef), paleAccent);
    const SystemPalette dark = palette(QColor(0x30, 0x30, 0x30), QColor(0x10, 0x30, 0x90));
    EXPECT_GE(ColorMath::contrastRatio(AppTheme::color(ThemeColor::accentText, light), light.windowBackground), 4.5);
    // Black would satisfy the ratio but would no longer be an accent colour.
    EXPECT_NE(AppTheme::color(ThemeColor::accentText, light), QColor(Qt::black));
    EXPECT_GE(ColorMath::contrastRatio(AppTheme::color(ThemeColor::accentText, dark), dark.windowBackground), 4.5);

    // A label is black or white, whichever has the higher contrast with the plate. For 0x308cc6,
    // with a luminance near 0.235, black gives 5.7:1 and white 3.7:1. For 0x1c71d8, near 0.170,
    // white wins narrowly with 4.8:1 against 4.4:1.
    struct Case {
        QColor plate;
        QColor label;
    } const cases[] = {
        {paleAccent, Qt::black},
        {QColor(0x10, 0x30, 0x90), Qt::white},
        {QColor(0x30, 0x8c, 0xc6), Qt::black},  // a mid blue: black reads better
        {QColor(0x1c, 0x71, 0xd8), Qt::white},
        {QColor(0xff, 0xcc, 0x00), Qt::black},
        {Qt::white, Qt::black},
        {Qt::black, Qt::white},
    };
    for (const Case& c : cases) {
        // The same plate is tried with both palettes, as the label depends on the plate and not on
        // the window around it.
        EXPECT_EQ(AppTheme::accentPlateLabel(c.plate, light), c.label) << c.plate.name().toStdString();
        EXPECT_EQ(AppTheme::accentPlateLabel(c.plate, dark), c.label) << c.plate.name().toStdString();
    }
    // Without a plate given, the label is chosen for the palette's own accent, the pale blue here.
    EXPECT_EQ(AppTheme::color(ThemeColor::accentContrastingText, light), QColor(Qt::black));
    // With full opacity as the sole entry, a plate has the accent's exact colour, so its label
    // needn't be checked against a blend with the window.
    EXPECT_EQ(AppTheme::accentPlateOpacities(), QList<double>{1.0});
    EXPECT_EQ(AppTheme::color(ThemeColor::supportText, light), AppTheme::color(ThemeColor::secondary, light));
}

// Nothing here runs the event loop between setPalette and the checks, so the theme has to be up to
// date, and its signal sent, by the time setPalette returns.
TEST(AppTheme, FollowsTheApplicationPalette) {
    AppThemeObject* theme = AppThemeObject::instance();
    const QPalette original = QGuiApplication::palette();
    int changes = 0;
    // The theme object outlives this test, so the connection has to end with it. The guard is
    // destroyed before the counter, as it is declared after it, and that disconnects the lambda
    // that refers to the counter.
    QObject guard;
    QObject::connect(theme, &AppThemeObject::changed, &guard, [&changes] { ++changes; });

    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x24, 0x24, 0x24));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Highlight, QColor(0xe6, 0x61, 0x00));
    QGuiApplication::setPalette(dark);
    // At least one signal, not exactly one: how often a single palette change is announced is left
    // open.
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(theme->isDark());
    EXPECT_EQ(theme->accent(), QColor(0xe6, 0x61, 0x00));
    EXPECT_EQ(theme->canvas(), QColor(0x24, 0x24, 0x24));
    EXPECT_GE(ColorMath::contrastRatio(theme->dangerText(), theme->canvas()), 4.5);

    QGuiApplication::setPalette(original);
    // Holds only if the tests run with a light palette to begin with, since the original one is
    // whatever the application had.
    EXPECT_FALSE(theme->isDark());
    // The opacity multiplies the alpha the colour already has: 128 * 0.5 = 64. Replacing it would
    // give about 128.
    EXPECT_EQ(theme->withOpacity(QColor(10, 20, 30, 128), 0.5).alpha(), 64);
}

// Quieter text (captions, placeholders) stays legible on every background it is
// drawn on, selection tints included, in light and dark palettes of the kinds
// desktops set; on a faint alpha of the label it fell to 3.5-3.95, on a
// selected Library row to 3.6-3.9.
TEST(AppTheme, SecondaryAndPlaceholderTextReachTheRatioEverywhere) {
    // Text and field colours vary along with the window, because the quiet colours are held
    // against the label and all surfaces. The fourth case has fields lighter than the window, so
    // on that dark palette the window isn't the hardest surface for light text.
    struct Case {
        const char* name;
        QColor window, base, text;
    } const cases[] = {
        {"light", QColor(0xef, 0xef, 0xef), Qt::white, Qt::black},
        {"Adwaita", QColor(0xf6, 0xf5, 0xf4), Qt::white, QColor(0x2e, 0x34, 0x36)},
        {"Breeze Dark", QColor(0x2a, 0x2e, 0x32), QColor(0x1b, 0x1e, 0x20), QColor(0xfc, 0xfc, 0xfc)},
        {"qt6ct darker: fields lighter than the window", QColor(0x22, 0x20, 0x20), QColor(0x3d, 0x3d, 0x3d), Qt::white},
        {"Adwaita dark", QColor(0x32, 0x32, 0x32), QColor(0x24, 0x24, 0x24), QColor(0xf0, 0xf0, 0xf0)},
    };
    for (const Case& c : cases) {
        QPalette desktop;
        desktop.setColor(QPalette::Window, c.window);
        desktop.setColor(QPalette::Base, c.base);
        desktop.setColor(QPalette::WindowText, c.text);
        // The same accent for each desktop, so the cases differ in their surfaces and label alone.
        desktop.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        const SystemPalette p = SystemPalette::fromPalette(desktop);
        for (const ThemeColor name : {ThemeColor::secondary, ThemeColor::placeholderText}) {
            const QColor quiet = AppTheme::color(name, p);
            // The contrast ratio ignores alpha, so a translucent colour could pass the checks
            // below and still be drawn fainter. Full opacity is what makes those ratios true on
            // screen.
            EXPECT_EQ(quiet.alpha(), 255) << c.name << ": opaque, so no background fades it further";
            for (const QColor& background : {p.windowBackground, p.controlBackground, p.underPageBackground}) {
                EXPECT_GE(ColorMath::contrastRatio(quiet, background), 4.5)
                    << c.name << " " << int(name) << " on " << background.name().toStdString();
                // A selected or highlighted row: the accent's tint over it.
                const QColor tinted = ColorMath::composite(p.controlAccent, AppTheme::accentTintCeiling, background);
                // The tint is blended at the ceiling, the strongest the theme uses, and the result
                // is an opaque colour that the ratio can be taken against.
                EXPECT_GE(ColorMath::contrastRatio(quiet, tinted), 4.5)
                    << c.name << " " << int(name) << " on the accent's tint over " << background.name().toStdString();
            }
            // Returning the label itself would pass all the contrast checks, so this keeps the two
            // levels of text distinct.
            EXPECT_NE(quiet, p.label) << c.name << ": still quieter than the label";
        }
        // The controls draw with the theme's colours, placeholders included.
        const QPalette controls = AppTheme::controlPalette(desktop, p);
        // The Disabled group is left out, so nothing here fixes how disabled controls look.
        for (const auto group : {QPalette::Active, QPalette::Inactive}) {
            EXPECT_EQ(controls.color(group, QPalette::PlaceholderText), p.placeholder) << c.name;
            EXPECT_EQ(controls.color(group, QPalette::Window), p.windowBackground) << c.name;
            EXPECT_EQ(controls.color(group, QPalette::Base), p.controlBackground) << c.name;
            EXPECT_EQ(controls.color(group, QPalette::Highlight), p.controlAccent) << c.name;
            // Each text role is paired with the background that Qt's controls draw it on. The
            // desktop palette above sets just four roles, so buttons and tooltips have to come out
            // legible even though their colours weren't given.
            for (const auto& [text, background] :
                 {std::pair{QPalette::WindowText, QPalette::Window}, std::pair{QPalette::Text, QPalette::Base},
                  std::pair{QPalette::ButtonText, QPalette::Button},
                  std::pair{QPalette::ToolTipText, QPalette::ToolTipBase},
                  std::pair{QPalette::HighlightedText, QPalette::Highlight}})
                EXPECT_GE(ColorMath::contrastRatio(controls.color(group, text), controls.color(group, background)), 4.5)
                    << c.name << " role " << int(text);
        }
    }
}

// A tied window hands the theme's palette to the Qt Quick controls in it, and
// hands them the new one when the desktop's palette changes.
TEST(AppTheme, ATiedWindowsControlsDrawWithTheThemesPalette) {
    // The field is a control inside the window, so this covers the whole way from the desktop's
    // palette through the theme and the window down to a child that never asks the theme itself.
    test::QmlTestWindow qml;
    QQuickWindow* window = qml.show(R"(
        id: root
        Component.onCompleted: AppTheme.tiePalette(root)
        SearchField { width: 200; fieldObjectName: "field"; placeholderText: "Search" }
    )");
    ASSERT_TRUE(window) << qml.error();
    QObject* field = test::findItem(window->contentItem(), QStringLiteral("field"));
    ASSERT_TRUE(field);
    // Fetches the palette object anew on each call, so that after a change the lambda reports the
    // present colour and not a remembered one. The role is the QML property's name, such as
    // "base".
    auto fieldColour = [&](const char* role) {
        return field->property("palette").value<QObject*>()->property(role).value<QColor>();
    };
    AppThemeObject* theme = AppThemeObject::instance();
    // The expected colours are read from the theme rather than written out, so this part works
    // with whatever palette the tests started with.
    EXPECT_EQ(field->property("placeholderTextColor").value<QColor>(), theme->placeholderText());
    EXPECT_EQ(fieldColour("base"), theme->surface());
    EXPECT_EQ(fieldColour("text"), theme->primaryText());

    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x2a, 0x2e, 0x32));
    dark.setColor(QPalette::Base, QColor(0x1b, 0x1e, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xfc, 0xfc, 0xfc));
    dark.setColor(QPalette::Text, QColor(0xfc, 0xfc, 0xfc));
    QGuiApplication::setPalette(dark);
    EXPECT_TRUE(theme->isDark());
    // Compared with the literal value as well: if both the field and the theme had kept the old
    // palette, comparing them with each other wouldn't show it.
    EXPECT_EQ(fieldColour("base"), QColor(0x1b, 0x1e, 0x20));
    EXPECT_EQ(field->property("placeholderTextColor").value<QColor>(), theme->placeholderText());
    EXPECT_GE(ColorMath::contrastRatio(theme->placeholderText(), fieldColour("base")), 4.5);
    // Going back must reach the field too, which shows that the tie lasts for more than one
    // change.
    QGuiApplication::setPalette(original);
    EXPECT_EQ(fieldColour("base"), theme->surface());
}

/*
 * Checks the buttons' looks at three levels. A table compares what buttonLook returns with
 * written-out colours, strokes, scales and opacities; ButtonStyleState is driven through its
 * setters; and the QML controls are loaded into a window and sent mouse events. The scales in the
 * table, such as 0.97 and 1.01 for the accent button, come back in the window tests, so a changed
 * number has to be changed in both. The reduce motion override sits on the one AppMotionObject
 * instance that the tests share, so a test that sets it must clear it with nullopt, in its last
 * line or in the fixture's TearDown.
 */
#include "AppMotionObject.h"
#include "ButtonStyle.h"
#include "ButtonStyleState.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

using C = StyleColor;
using K = ButtonStyleKind;
using T = ThemeColor;

// The inputs of a look, by default enabled with everything else off, so a constant below lists
// values only up to the last one it changes. The conversion hands them to ButtonState by position,
// so the order in its braces must follow ButtonState's own.
struct State {
    bool enabled = true, hovering = false, pressed = false, selected = false, reduceMotion = false;
    operator ButtonState() const { return {enabled, hovering, pressed, selected, reduceMotion}; }
};
constexpr State idle{};
constexpr State hover{true, true};
constexpr State pressed{true, true, true};
constexpr State disabled{false};
// Disabled, yet with the pointer flags still set: the rows that use it expect scale 1.0 and the
// disabled colours, so being disabled must win over hover and press.
constexpr State disabledPressedHover{false, true, true};
constexpr State selected{true, false, false, true};
constexpr State selectedPressed{true, false, true, true};
// Hovered and pressed under reduce motion. The accent row keeps the press's 0.55 stroke but
// expects scale 1.0 in place of 0.97: only the movement goes, not the colours.
constexpr State reduced{true, true, true, false, true};

}  // namespace

TEST(ButtonStyles, LookOfEveryStyleInEveryState) {
    struct Case {
        const char* name;
        K kind;
        State state;
        C label;
        C fill;
        // nullopt stands for no border at all; such rows give 0 as their strokeWidth.
        std::optional<C> stroke;
        double strokeWidth;
        double scale;
        double opacity;
    };
    // The toggles rest at 0.99 and reach 1.0 when selected. Disabled and reduce motion rows expect
    // 1.0 even when not selected, so the smaller resting size belongs to the enabled, moving state
    // alone. A pressed, selected toggle goes to 0.96.
    const Case cases[] = {
        {"accent", K::accent, idle, C::of(T::accentContrastingText), C::of(T::accent),
         C::of(T::accentContrastingText, 0.25), 0.5, 1.0, 1.0},
        {"accent hover", K::accent, hover, C::of(T::accentContrastingText), C::of(T::accent),
         C::of(T::accentContrastingText, 0.55), 0.5, 1.01, 1.0},
        {"accent pressed", K::accent, pressed, C::of(T::accentContrastingText), C::of(T::accent),
         C::of(T::accentContrastingText, 0.55), 0.5, 0.97, 1.0},
        {"accent disabled", K::accent, disabledPressedHover, C::of(T::secondary), C::of(T::border, 0.2),
         C::of(T::border), 0.5, 1.0, 0.55},
        {"accent reduce motion", K::accent, reduced, C::of(T::accentContrastingText), C::of(T::accent),
         C::of(T::accentContrastingText, 0.55), 0.5, 1.0, 1.0},
        {"secondary", K::secondary, idle, C::of(T::secondary), C::of(T::surface), C::of(T::border), 0.5, 1.0, 1.0},
        {"secondary hover: no growth", K::secondary, hover, C::legibleTint(), C::tint(0.1), C::tint(0.45), 0.5, 1.0,
         1.0},
        {"secondary pressed", K::secondary, pressed, C::legibleTint(), C::tint(0.1), C::tint(0.45), 0.5, 0.97, 1.0},
        {"secondary disabled", K::secondary, disabledPressedHover, C::of(T::supportText), C::of(T::surface, 0.4),
         C::of(T::border, 0.3), 0.5, 1.0, 0.5},
        {"icon: no fill, no border", K::icon, idle, C::of(T::secondary), C::none(), std::nullopt, 0, 1.0, 1.0},
        {"icon hover", K::icon, hover, C::legibleTint(), C::tint(0.12), std::nullopt, 0, 1.04, 1.0},
        {"icon pressed", K::icon, pressed, C::legibleTint(), C::tint(0.12), std::nullopt, 0, 0.92, 1.0},
        {"icon disabled", K::icon, disabledPressedHover, C::of(T::supportText), C::none(), std::nullopt, 0, 1.0, 0.45},
        {"icon reduce motion", K::icon, reduced, C::legibleTint(), C::tint(0.12), std::nullopt, 0, 1.0, 1.0},
        {"quality idle sits smaller", K::qualityToggle, idle, C::of(T::secondary), C::of(T::surface), C::of(T::border),
         0.5, 0.99, 1.0},
        {"quality hover", K::qualityToggle, hover, C::of(T::accentText), C::of(T::accent, 0.1), C::of(T::border), 0.5,
         0.99, 1.0},
        {"quality selected", K::qualityToggle, selected, C::of(T::accentContrastingText), C::of(T::accent),
         C::of(T::accent), 1.0, 1.0, 1.0},
        {"quality selected pressed", K::qualityToggle, selectedPressed, C::of(T::accentContrastingText),
         C::of(T::accent), C::of(T::accent), 1.0, 0.96, 1.0},
        {"quality disabled keeps its colours", K::qualityToggle, disabled, C::of(T::secondary), C::of(T::surface),
         C::of(T::border), 0.5, 1.0, 0.5},
        {"quality reduce motion", K::qualityToggle, reduced, C::of(T::accentText), C::of(T::accent, 0.1),
         C::of(T::border), 0.5, 1.0, 1.0},
        {"enhancement idle", K::enhancementToggle, idle, C::of(T::secondary), C::of(T::surface), C::of(T::border), 0.5,
         0.99, 1.0},
        {"enhancement hover", K::enhancementToggle, hover, C::of(T::primaryText), C::of(T::raised), C::of(T::border),
         0.5, 0.99, 1.0},
        {"enhancement active", K::enhancementToggle, selected, C::of(T::accentText), C::of(T::accent, 0.12),
         C::of(T::accent, 0.6), 1.0, 1.0, 1.0},
        {"enhancement active pressed", K::enhancementToggle, selectedPressed, C::of(T::accentText),
         C::of(T::accent, 0.12), C::of(T::accent, 0.6), 1.0, 0.96, 1.0},
        {"enhancement disabled", K::enhancementToggle, disabled, C::of(T::secondary), C::of(T::surface),
         C::of(T::border), 0.5, 1.0, 0.5},
    };
    for (const Case& c : cases) {
        const ButtonLook look = buttonLook(c.kind, c.state);
        EXPECT_EQ(look.label, c.label) << c.name;
        EXPECT_EQ(look.fill, c.fill) << c.name;
        EXPECT_EQ(look.stroke, c.stroke) << c.name;
        // The width counts only when there is a stroke. Without one it is read as 0, whatever the
        // look holds there, which lets the icon rows say 0.
        EXPECT_EQ(look.stroke ? look.strokeWidth : 0.0, c.strokeWidth) << c.name;
        EXPECT_DOUBLE_EQ(look.scale, c.scale) << c.name;
        EXPECT_DOUBLE_EQ(look.opacity, c.opacity) << c.name;
    }
    // Weight and text role aren't columns of the table and are spot-checked here. Selecting a
    // quality toggle turns its text from Normal to DemiBold, so its natural width can change with
    // the selection.
    EXPECT_EQ(buttonLook(K::accent, idle).weight, QFont::DemiBold);
    EXPECT_EQ(buttonLook(K::secondary, idle).weight, QFont::Medium);
    EXPECT_EQ(buttonLook(K::qualityToggle, selected).weight, QFont::DemiBold);
    EXPECT_EQ(buttonLook(K::qualityToggle, idle).weight, QFont::Normal);
    EXPECT_EQ(buttonLook(K::icon, idle).text, TextRole::glyph);
}

// Pointer changes are dropped while disabled, in both directions, so hovering() holds the last
// value taken while enabled. The steps build on each other: the hover gained in the middle is
// still held at the end, where the tint is checked.
TEST(ButtonStyles, HoverIsFollowedOnlyWhileEnabled) {
    // Pinned to off, because under reduce motion the hover scale of 1.04 expected below would be
    // 1.0.
    AppMotionObject::instance()->setReduceMotionOverride(false);
    ButtonStyleState state;
    state.setKind(ButtonStyleState::Icon);
    state.setEnabled(false);
    state.setPointerInside(true);
    EXPECT_FALSE(state.hovering());
    state.setEnabled(true);
    EXPECT_FALSE(state.hovering()) << "enabling alone doesn't tell where the pointer is";
    // Out and in again after enabling: the earlier entry was dropped, so a new one is needed for
    // the hover to start.
    state.setPointerInside(false);
    state.setPointerInside(true);
    EXPECT_TRUE(state.hovering());
    EXPECT_DOUBLE_EQ(state.scale(), 1.04);
    state.setEnabled(false);
    state.setPointerInside(false);
    EXPECT_TRUE(state.hovering()) << "leaving while disabled is ignored too";
    // The hover flag is still set here, but the look is the disabled one: no growth and a fully
    // transparent plate.
    EXPECT_DOUBLE_EQ(state.scale(), 1.0);
    EXPECT_EQ(state.fillColor().alpha(), 0);

    // The tint colours the plate and, made legible, the glyph.
    state.setEnabled(true);
    // No new pointer event is needed: the hover kept from before shows again once enabled, so the
    // plate has the hover fill of the tint at 0.12.
    state.setTint(QColor(0xe0, 0x1b, 0x24));
    // rgb() reports an opaque colour whatever the alpha, so this compares the hue alone and the
    // next line checks the alpha. That one has a tolerance since 0.12 rounded to 8 bits is 31/255,
    // about 0.1216.
    EXPECT_EQ(state.fillColor().rgb(), QColor(0xe0, 0x1b, 0x24).rgb());
    EXPECT_NEAR(state.fillColor().alphaF(), 0.12, 0.01);
    AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
}

// motion() tells which animation the latest change calls for, not which state the chip is in: the
// chip is still selected when the press turns Interactive into Tactile.
TEST(ButtonStyles, SelectionSpringsEverythingElseIsTactile) {
    AppMotionObject* motion = AppMotionObject::instance();
    motion->setReduceMotionOverride(false);
    ButtonStyleState chip;
    chip.setKind(ButtonStyleState::QualityToggle);
    chip.setSelected(true);
    EXPECT_EQ(chip.motion(), AppMotionObject::Interactive);
    chip.setPressed(true);
    EXPECT_EQ(chip.motion(), AppMotionObject::Tactile);
    motion->setReduceMotionOverride(true);
    EXPECT_FALSE(chip.animated());
    // Selected and pressed would be 0.96 with motion on.
    EXPECT_DOUBLE_EQ(chip.scale(), 1.0);
    motion->setReduceMotionOverride(std::nullopt);
}

namespace {

class ControlsInWindow : public ::testing::Test {
protected:
    // Runs even when an ASSERT has left the test body early, so neither the window nor the
    // override reaches the next test.
    void TearDown() override {
        qml_.close();
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    }

    // Loads the QML and returns its window, or null with the QML error reported. It uses EXPECT
    // because gtest's ASSERT macros need a function returning void; callers wrap the call in
    // ASSERT_TRUE to stop there.
    QQuickWindow* show(const char* body) {
        QQuickWindow* window = qml_.show(body);
        EXPECT_TRUE(window) << qml_.error();
        return window;
    }
    QQuickItem* item(const char* name) { return qml_.item(name); }

    // Sends a mouse event at the middle of `target`. The event goes to the window, whose own
    // coordinates are the scene's, so the same point serves as local and scene position. `buttons`
    // is what is held after the event: the left button for a press, none for a release. sendEvent
    // returns once the event is handled, so properties can be read straight after.
    void mouse(QEvent::Type type, QQuickItem* target, Qt::MouseButtons buttons) {
        const QPointF local = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QMouseEvent event(type, local, local, qml_.window()->mapToGlobal(local),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        QGuiApplication::sendEvent(qml_.window(), &event);
    }

    test::QmlTestWindow qml_;
};

}  // namespace

TEST_F(ControlsInWindow, DisabledAccentButtonAndReduceMotionKeepScaleOne) {
    AppMotionObject::instance()->setReduceMotionOverride(false);
    ASSERT_TRUE(show(R"(
        Row {
            AccentButton { objectName: "disabled"; text: "Download"; enabled: false }
            AccentButton { objectName: "enabled"; text: "Download" }
        })"));
    QQuickItem* off = item("disabled");
    QQuickItem* on = item("enabled");
    mouse(QEvent::MouseMove, off, Qt::NoButton);
    mouse(QEvent::MouseButtonPress, off, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(off->scale(), 1.0);
    EXPECT_DOUBLE_EQ(off->opacity(), 0.55);
    // Released before the pointer moves on, so that no press is still held when the other button
    // gets its events.
    mouse(QEvent::MouseButtonRelease, off, Qt::NoButton);

    // Pressed with motion: the press shrinks it (animated).
    mouse(QEvent::MouseMove, on, Qt::NoButton);
    EXPECT_TRUE(on->property("hovered").toBool());
    mouse(QEvent::MouseButtonPress, on, Qt::LeftButton);
    EXPECT_TRUE(on->property("down").toBool());
    // The scale is animated and passes through values between, so the test waits until it is
    // within 1e-6 of 0.97 instead of reading it once.
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(on->scale() - 0.97) < 1e-6; }));
    mouse(QEvent::MouseButtonRelease, on, Qt::NoButton);
    mouse(QEvent::MouseMove, on, Qt::NoButton);
    EXPECT_TRUE(test::waitUntil([&] { return qAbs(on->scale() - 1.01) < 1e-6; })) << "back to the hover scale";

    // With reduce motion nothing scales, and nothing waits for an animation.
    AppMotionObject::instance()->setReduceMotionOverride(true);
    // Read at once, on purpose: the button was at its hover scale of 1.01, and waiting here would
    // hide an animation that still runs under reduce motion.
    EXPECT_DOUBLE_EQ(on->scale(), 1.0);
    mouse(QEvent::MouseButtonPress, on, Qt::LeftButton);
    EXPECT_TRUE(on->property("down").toBool());
    EXPECT_DOUBLE_EQ(on->scale(), 1.0);
    mouse(QEvent::MouseButtonRelease, on, Qt::NoButton);
}

// The size must hold whatever the symbol: a plain one, one with a long name, and one that doesn't
// exist.
TEST_F(ControlsInWindow, IconButtonIsExactlyItsSizeWithoutFill) {
    ASSERT_TRUE(show(R"(
        RowLayout {
            IconButton { objectName: "close"; symbol: "xmark"; size: 28; text: "Dismiss" }
            IconButton { objectName: "wide"; symbol: "arrow.down.right.and.arrow.up.left"; size: 28 }
            IconButton { objectName: "unknown"; symbol: "no.such.symbol"; size: 28 }
        })"));
    for (const char* name : {"close", "wide", "unknown"}) {
        QQuickItem* button = item(name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->width(), 28) << name;
        EXPECT_EQ(button->height(), 28) << name;
        // The plate is reached through the control's `background` property, and its border through
        // the grouped `border` object. An idle icon button has neither fill nor border, as in the
        // table above.
        auto* plate = button->property("background").value<QQuickItem*>();
        ASSERT_TRUE(plate);
        EXPECT_EQ(plate->property("color").value<QColor>().alpha(), 0) << name;
        EXPECT_EQ(plate->property("border").value<QObject*>()->property("width").toReal(), 0) << name;
    }
    // Draws a frame with all three buttons, the unknown symbol included; it asks only that a
    // picture comes back, not what is in it.
    EXPECT_FALSE(qml_.window()->grabWindow().isNull());
}

TEST_F(ControlsInWindow, ChipsBadgeAndSurfaceKeepTheirNaturalSize) {
    ASSERT_TRUE(show(R"(
        ColumnLayout {
            width: 300
            QualityToggleButton { objectName: "short"; text: "4K" }
            QualityToggleButton { objectName: "long"; text: "Best (2160p) and a long tail"; isSelected: true }
            RowLayout {
                Layout.fillWidth: true
                AccentBadge { objectName: "badge"; text: "New" }
                Item { Layout.fillWidth: true }
            }
            AppSurface {
                objectName: "surface"
                padding: 10
                Rectangle { implicitWidth: 50; implicitHeight: 20 }
            }
        })"));
    QQuickItem* shortChip = item("short");
    EXPECT_GE(shortChip->width(), 72);
    EXPECT_GE(shortChip->height(), 32);
    QQuickItem* longChip = item("long");
    EXPECT_GT(longChip->width(), 72);
    auto* label = longChip->property("contentItem").value<QQuickItem*>();
    // The chip must leave at least 24 beyond its label's natural width; a layout that squeezed it
    // would cut into that.
    EXPECT_GE(longChip->width(), label->implicitWidth() + 24) << "never squeezed";
    QQuickItem* badge = item("badge");
    // The empty filling Item beside the badge takes the spare width of the row, so the badge has
    // no reason to stretch.
    EXPECT_EQ(badge->width(), badge->implicitWidth());
    QQuickItem* surface = item("surface");
    // The padding counts on both sides: 50 + 2 * 10 = 70 wide and 20 + 2 * 10 = 40 high.
    EXPECT_EQ(surface->implicitWidth(), 70);
    EXPECT_EQ(surface->implicitHeight(), 40);
}

// The trim editor over the form's preview model: what its taps, drags and steps
// write there, how a drag follows its whole translation from the bound it
// caught, the cursor rules, the handles' look, and the editor's QML offscreen
// driven with real mouse and key events and through the handles' accessibility
// actions.

#include "DownloadFormat.h"
#include "NewDownloadHarness.h"
#include "QmlTestSupport.h"
#include "TrimHandleLook.h"
#include "TrimSectionModel.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace quorvel;

namespace {

class TrimEditor : public test::NewDownloadHarness {
protected:
    TrimSectionModel trim;

    // A 100 s video on a track 214 points wide: 200 points of time axis, so two
    // points are one second.
    void SetUp() override {
        make();
        trim.setPreview(vm->previewVM());
        trim.setDuration(100);
        trim.setTrackWidth(214);
    }
    void TearDown() override {
        trim.setPreview(nullptr);
        NewDownloadHarness::TearDown();
    }

    void set(std::optional<double> in, std::optional<double> out) {
        form().setTrimIn(in);
        form().setTrimOut(out);
    }
    static double xAt(double seconds) { return 7 + seconds * 2; }
    static double travel(double seconds) { return seconds * 2; }
    ::testing::AssertionResult bounds(std::optional<double> in, std::optional<double> out) {
        const auto same = [](std::optional<double> a, std::optional<double> b) {
            return a.has_value() == b.has_value() && (!a || std::abs(*a - *b) < 1e-6);
        };
        if (same(form().trimIn(), in) && same(form().trimOut(), out)) return ::testing::AssertionSuccess();
        const auto show = [](std::optional<double> v) { return v ? std::to_string(*v) : std::string("none"); };
        return ::testing::AssertionFailure()
               << "bounds are " << show(form().trimIn()) << ", " << show(form().trimOut());
    }
};

}  // namespace

TEST_F(TrimEditor, TapsAndStepsWriteThePreviewModelsBoundsAndTheTextsFollow) {
    EXPECT_EQ(trim.selectionSummary(), "Selected: 1:40 of 1:40");
    EXPECT_EQ(trim.inLabel(), "In: 0:00");
    EXPECT_EQ(trim.outLabel(), "Out: 1:40");
    EXPECT_FALSE(trim.hasTrim());
    EXPECT_FALSE(trim.startMinusEnabled());
    EXPECT_EQ(trim.startMinusHelp(), "At beginning of video");
    EXPECT_FALSE(trim.endPlusEnabled());
    EXPECT_EQ(trim.endPlusHelp(), "At end of video");

    trim.tapTrack(xAt(30));
    EXPECT_TRUE(bounds(30.0, std::nullopt));
    // Inside the stretch that makes, a tap is the stretch's own; before it the start moves.
    trim.tapTrack(xAt(80));
    EXPECT_TRUE(bounds(30.0, std::nullopt));
    trim.tapTrack(xAt(20));
    EXPECT_TRUE(bounds(20.0, std::nullopt));
    set(std::nullopt, std::nullopt);
    trim.tapTrack(xAt(80));
    EXPECT_TRUE(bounds(std::nullopt, 80.0));
    set(30.0, 80.0);
    EXPECT_TRUE(trim.hasTrim());
    EXPECT_EQ(trim.selectionSummary(), "Selected: 0:50 of 1:40");
    EXPECT_EQ(trim.inLabel(), "In: 0:30");
    EXPECT_EQ(trim.outLabel(), "Out: 1:20");
    EXPECT_EQ(trim.startX(), xAt(30));
    EXPECT_EQ(trim.stretchWidth(), travel(50));

    trim.adjustIn(-1);
    trim.adjustOut(1);
    EXPECT_TRUE(bounds(29.0, 81.0));
    // Bounds written elsewhere are drawn at once.
    set(10.0, 20.0);
    EXPECT_EQ(trim.startText(), "0:10");
    EXPECT_EQ(trim.endX(), xAt(20));

    trim.resetTrim();
    EXPECT_TRUE(bounds(std::nullopt, std::nullopt));

    // A long video's time codes carry hours.
    trim.setDuration(20000);
    EXPECT_EQ(trim.duration(), 14400);
    EXPECT_EQ(trim.selectionSummary(), "Selected: 4:00:00 of 4:00:00");
}

TEST_F(TrimEditor, ADragFollowsItsWholeTranslationFromTheBoundItCaught) {
    set(20.0, 60.0);
    trim.dragInChanged(travel(5));
    EXPECT_TRUE(trim.isDraggingIn());
    EXPECT_TRUE(bounds(25.0, 60.0));
    // The next change is the total translation since the drag began, not a step.
    trim.dragInChanged(travel(15));
    EXPECT_TRUE(bounds(35.0, 60.0));
    trim.dragInChanged(travel(-5));
    EXPECT_TRUE(bounds(15.0, 60.0));
    trim.dragInEnded();
    EXPECT_FALSE(trim.isDraggingIn());
    // A new drag catches the bound where the last one left it.
    trim.dragInChanged(travel(1));
    EXPECT_TRUE(bounds(16.0, 60.0));
    trim.dragInEnded();

    trim.dragOutChanged(travel(-70));
    EXPECT_TRUE(trim.isDraggingOut());
    EXPECT_TRUE(bounds(16.0, 17.0));
    trim.dragOutChanged(travel(10));
    EXPECT_TRUE(bounds(16.0, 70.0));
    trim.dragOutEnded();

    // The stretch keeps the length it had when caught, whatever happens to the
    // bounds meanwhile.
    set(10.0, 20.0);
    trim.dragRangeChanged(travel(5));
    EXPECT_TRUE(trim.isDraggingRange());
    EXPECT_DOUBLE_EQ(trim.stretchFillOpacity(), 0.32);
    EXPECT_TRUE(bounds(15.0, 25.0));
    trim.dragRangeChanged(travel(-15));
    EXPECT_TRUE(bounds(std::nullopt, 10.0));
    trim.dragRangeChanged(travel(85));
    EXPECT_TRUE(bounds(90.0, std::nullopt));
    trim.dragRangeEnded();
    EXPECT_FALSE(trim.isDraggingRange());
    EXPECT_DOUBLE_EQ(trim.stretchFillOpacity(), 0.22);

    // With no trim the stretch is the whole video and cannot move.
    trim.resetTrim();
    trim.dragRangeChanged(travel(30));
    EXPECT_TRUE(bounds(std::nullopt, std::nullopt));
    trim.dragRangeEnded();
}

TEST_F(TrimEditor, WithoutAPreviewModelTheEditorShowsTheWholeVideoAndChangesNothing) {
    trim.setPreview(nullptr);
    trim.tapTrack(xAt(30));
    trim.dragInChanged(travel(10));
    trim.adjustOut(-1);
    EXPECT_FALSE(trim.hasTrim());
    EXPECT_EQ(trim.selectionSummary(), "Selected: 1:40 of 1:40");
    trim.dragInEnded();
}

TEST_F(TrimEditor, TheCursorFollowsHoverAndARunningDragKeepsIt) {
    const auto cursor = [&] { return Qt::CursorShape(trim.cursorShape()); };
    EXPECT_EQ(cursor(), Qt::ArrowCursor);
    trim.rangeHovered(true);
    EXPECT_TRUE(trim.isHoveringRange());
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    trim.rangeHovered(false);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    trim.inHandleHovered(true);
    EXPECT_TRUE(trim.isHoveringInHandle());
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    trim.dragInChanged(travel(10));
    // Leaving the handle while dragging it keeps the resize cursor, and crossing
    // the stretch meanwhile does not turn it into a hand.
    trim.inHandleHovered(false);
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    trim.rangeHovered(true);
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    // The drag's end leaves the cursor as it is.
    trim.dragInEnded();
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    trim.rangeHovered(false);
    EXPECT_EQ(cursor(), Qt::ArrowCursor);

    // Dragging the stretch out from under the pointer keeps the hand.
    trim.outHandleHovered(true);
    trim.outHandleHovered(false);
    trim.rangeHovered(true);
    trim.dragRangeChanged(travel(3));
    trim.rangeHovered(false);
    EXPECT_EQ(cursor(), Qt::OpenHandCursor);
    trim.dragRangeEnded();
    trim.outHandleHovered(true);
    trim.dragOutChanged(travel(-3));
    trim.outHandleHovered(false);
    EXPECT_EQ(cursor(), Qt::SizeHorCursor);
    trim.dragOutEnded();
}

TEST(TrimHandleLook, ActiveThenHoveredThenRestingAndFlatWithReduceMotion) {
    const struct {
        bool active, hovering, reduceMotion;
        qreal scale, fill, outline, outlineWidth, shadow, shadowRadius;
    } cases[] = {
        {false, false, false, 1.0, 1.0, 0.85, 1.5, 0.2, 2}, {false, true, false, 1.03, 0.9, 0.85, 1.5, 0.2, 2},
        {true, false, false, 1.06, 1.0, 1.0, 2, 0.35, 3},   {true, true, false, 1.06, 1.0, 1.0, 2, 0.35, 3},
        {false, true, true, 1.0, 0.9, 0.85, 1.5, 0.2, 2},   {true, false, true, 1.0, 1.0, 1.0, 2, 0.35, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.active << c.hovering << c.reduceMotion);
        TrimHandleLook look;
        look.setReduceMotion(c.reduceMotion);
        look.setActive(c.active);
        look.setHovering(c.hovering);
        EXPECT_DOUBLE_EQ(look.scale(), c.scale);
        EXPECT_DOUBLE_EQ(look.fillOpacity(), c.fill);
        EXPECT_DOUBLE_EQ(look.outlineOpacity(), c.outline);
        EXPECT_DOUBLE_EQ(look.outlineWidth(), c.outlineWidth);
        EXPECT_DOUBLE_EQ(look.shadowOpacity(), c.shadow);
        EXPECT_DOUBLE_EQ(look.shadowRadius(), c.shadowRadius);
    }

    TrimHandleLook look;
    EXPECT_EQ(look.accessibleName(), "Trim start handle");
    look.setIsStart(false);
    EXPECT_EQ(look.accessibleName(), "Trim end handle");
    // Only hover changes animate, and none with reduce motion.
    look.setHovering(true);
    EXPECT_TRUE(look.animated());
    look.setActive(true);
    EXPECT_FALSE(look.animated());
    look.setReduceMotion(true);
    look.setHovering(false);
    EXPECT_FALSE(look.animated());
}

// ---- the editor's QML ----

namespace {

class TrimEditorView : public TrimEditor {
protected:
    test::QmlTestWindow qml;
    QQuickWindow* window = nullptr;
    QQuickItem* editor = nullptr;
    TrimSectionModel* model = nullptr;

    void show(double duration) {
        window = qml.show(QByteArrayLiteral("TrimSectionView { objectName: \"editor\"; width: 500; duration: ") +
                              QByteArray::number(duration) + " }",
                          QSize(500, 220));
        ASSERT_TRUE(window) << qml.error();
        editor = qml.item("editor");
        ASSERT_TRUE(editor);
        editor->setProperty("preview", QVariant::fromValue(vm->previewVM()));
        model = editor->property("model").value<TrimSectionModel*>();
        ASSERT_TRUE(model);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        ASSERT_TRUE(test::waitUntil([&] { return model->trackWidth() > 0; }));
    }
    QQuickItem* item(const char* name) const { return test::findItem(window->contentItem(), QLatin1String(name)); }
    QString text(const char* name) const { return item(name)->property("text").toString(); }
    // The scene point of second `seconds` on the track, halfway up.
    QPoint at(double seconds) const {
        QQuickItem* track = item("trimTrack");
        const double x = model->handleVisualWidth() / 2 + seconds / model->duration() * model->usableWidth();
        return track->mapToScene(QPointF(x, track->height() / 2)).toPoint();
    }
    QPoint centre(const char* name) const {
        QQuickItem* target = item(name);
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    // A press, moves in small steps and a release, as a hand makes them.
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, from);
        constexpr int steps = 8;
        for (int i = 1; i <= steps; ++i) QTest::mouseMove(window, from + (to - from) * i / steps);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, to);
    }
    bool runAction(const char* name, const QString& action) {
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(item(name));
        if (!accessible || !accessible->actionInterface()) return false;
        accessible->actionInterface()->doAction(action);
        return true;
    }
};

}  // namespace

TEST_F(TrimEditorView, ATapADragAndTheSteppersSetTheBounds) {
    show(100);
    EXPECT_EQ(text("trimSummary"), "Selected: 1:40 of 1:40");
    EXPECT_FALSE(item("resetTrim")->isVisible());
    EXPECT_FALSE(item("trimStartMinus")->property("stepEnabled").toBool());

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(30));
    ASSERT_TRUE(form().trimIn().has_value());
    // A point of the track is half a second of this video: the tap lands within it.
    EXPECT_NEAR(*form().trimIn(), 30, 0.6);
    EXPECT_FALSE(form().trimOut().has_value());

    // The end handle dragged from the end to about 80 s.
    drag(centre("trimEndHandle"), at(80));
    EXPECT_FALSE(model->isDraggingOut()) << "the drag ended";
    ASSERT_TRUE(form().trimOut().has_value());
    EXPECT_NEAR(*form().trimOut(), 80, 0.6);
    EXPECT_EQ(text("trimSummary"),
              QStringLiteral("Selected: %1 of 1:40")
                  .arg(DownloadFormat::timecode(std::floor(*form().trimOut()) - std::floor(*form().trimIn()))));
    EXPECT_TRUE(item("resetTrim")->isVisible());

    // The stretch dragged by 10 s keeps its length.
    const double length = *form().trimOut() - *form().trimIn();
    const double startBefore = *form().trimIn();
    drag(at(50), at(60));
    ASSERT_TRUE(form().trimIn() && form().trimOut());
    EXPECT_NEAR(*form().trimIn(), startBefore + 10, 0.6);
    EXPECT_NEAR(*form().trimOut() - *form().trimIn(), length, 1e-9);

    set(30.0, 80.0);
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre("trimStartPlusButton"));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre("trimEndMinusButton"));
    EXPECT_TRUE(bounds(31.0, 79.0));
    EXPECT_EQ(text("trimInLabel"), "In: 0:31");
    EXPECT_EQ(text("trimOutLabel"), "Out: 1:19");

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre("resetTrim"));
    EXPECT_TRUE(bounds(std::nullopt, std::nullopt));
}

TEST_F(TrimEditorView, SelectedReadsAsOutMinusInAfterTapsDragsAndSteps) {
    // Bounds between whole seconds, placed by hand, then one step of a button.
    const struct {
        double in, out;
        const char* stepper;
    } cases[] = {
        {4.6, 15.2, "trimStartPlusButton"},
        {20.8, 40.3, "trimEndMinusButton"},
        {10.7, 70.1, "trimStartMinusButton"},
        {31.9, 60.4, "trimEndPlusButton"},
    };
    // m:ss back to seconds.
    const auto seconds = [](const QString& label, const QString& prefix) {
        const QString code = label.mid(prefix.size()).section(u' ', 0, 0);
        return code.section(u':', 0, 0).toInt() * 60 + code.section(u':', 1, 1).toInt();
    };
    show(100);
    bool betweenSeconds = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stepper);
        set(std::nullopt, std::nullopt);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(c.in));
        drag(centre("trimEndHandle"), at(c.out));
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre(c.stepper));
        ASSERT_TRUE(form().trimIn() && form().trimOut());
        // The selection's own length falls in another whole second than the labels' difference.
        const double selected = *form().trimOut() - *form().trimIn();
        betweenSeconds |= std::floor(selected) != std::floor(*form().trimOut()) - std::floor(*form().trimIn());

        const int in = seconds(text("trimInLabel"), QStringLiteral("In: "));
        const int out = seconds(text("trimOutLabel"), QStringLiteral("Out: "));
        EXPECT_EQ(text("trimSummary"), QStringLiteral("Selected: %1 of 1:40").arg(DownloadFormat::timecode(out - in)))
            << text("trimInLabel").toStdString() << ", " << text("trimOutLabel").toStdString();
    }
    EXPECT_TRUE(betweenSeconds) << "no case whose length the labels round otherwise";
}

TEST_F(TrimEditorView, AClickOnAHandleOrInsideTheSetStretchMovesNothing) {
    const auto click = [&](QPoint at) { QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at); };
    // Four hours on this track: a point is about half a minute.
    show(14400);
    set(3600.0, std::nullopt);
    for (const QPoint off : {QPoint(5, 0), QPoint(-5, 0), QPoint(0, 0)}) click(centre("trimStartHandle") + off);
    click(centre("trimEndHandle") - QPoint(5, 0));
    EXPECT_TRUE(bounds(3600.0, std::nullopt));

    show(100);
    set(20.0, 80.0);
    for (const double seconds : {35.0, 50.0, 65.0}) click(at(seconds));
    click(centre("trimStartHandle") + QPoint(5, 0));
    click(centre("trimEndHandle") - QPoint(5, 0));
    EXPECT_TRUE(bounds(20.0, 80.0));

    // Outside the stretch a click still moves the nearer bound.
    click(at(5));
    ASSERT_TRUE(form().trimIn().has_value());
    EXPECT_NEAR(*form().trimIn(), 5, 0.6);
    click(at(95));
    ASSERT_TRUE(form().trimOut().has_value());
    EXPECT_NEAR(*form().trimOut(), 95, 0.6);
}

TEST_F(TrimEditorView, TheHandlesStepFromTheKeyboardAndFromAssistiveTechnology) {
    show(100);
    set(10.0, 50.0);
    // Tab reaches the start handle.
    QQuickItem* start = item("trimStartHandle");
    for (int i = 0; i < 12 && !start->hasActiveFocus(); ++i) QTest::keyClick(window, Qt::Key_Tab);
    ASSERT_TRUE(start->hasActiveFocus());
    QTest::keyClick(window, Qt::Key_Right);
    EXPECT_TRUE(bounds(11.0, 50.0));
    QTest::keyClick(window, Qt::Key_Left);
    QTest::keyClick(window, Qt::Key_Left);
    EXPECT_TRUE(bounds(9.0, 50.0));

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(start);
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Trim start handle");
    EXPECT_EQ(accessible->text(QAccessible::Description), "0:09");
    // Each handle's value is its bound in seconds, over the whole video.
    const auto reads = [](QQuickItem* handle) {
        QAccessibleValueInterface* value = QAccessible::queryAccessibleInterface(handle)->valueInterface();
        return value ? QList<double>{value->currentValue().toDouble(), value->minimumValue().toDouble(),
                                     value->maximumValue().toDouble(), value->minimumStepSize().toDouble()}
                     : QList<double>{};
    };
    EXPECT_EQ(reads(start), (QList<double>{9, 0, 100, 1}));
    EXPECT_EQ(reads(item("trimEndHandle")), (QList<double>{50, 0, 100, 1}));
    set(std::nullopt, std::nullopt);
    EXPECT_EQ(reads(start), (QList<double>{0, 0, 100, 1}));
    EXPECT_EQ(reads(item("trimEndHandle")), (QList<double>{100, 0, 100, 1}));
    set(9.0, 50.0);

    ASSERT_TRUE(runAction("trimEndHandle", QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(bounds(9.0, 51.0));
    ASSERT_TRUE(runAction("trimStartHandle", QAccessibleActionInterface::decreaseAction()));
    EXPECT_TRUE(bounds(8.0, 51.0));

    // A step that a disabled button stands for changes nothing.
    set(std::nullopt, std::nullopt);
    ASSERT_TRUE(runAction("trimStartHandle", QAccessibleActionInterface::decreaseAction()));
    ASSERT_TRUE(runAction("trimEndHandle", QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(bounds(std::nullopt, std::nullopt));
}

TEST_F(TrimEditorView, AOneSecondVideoOffersNothingToTrim) {
    show(0);
    EXPECT_EQ(text("trimSummary"), "Selected: 0:01 of 0:01");
    for (const char* stepper : {"trimStartMinus", "trimStartPlus", "trimEndMinus", "trimEndPlus"})
        EXPECT_FALSE(item(stepper)->property("stepEnabled").toBool()) << stepper;
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(0.5));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, at(0.9));
    EXPECT_TRUE(bounds(std::nullopt, std::nullopt));
}

// The controls every list screen shares: the search field, the segmented
// filter, the empty state and the destructive confirmation, offscreen, driven
// with real mouse and key events.

#include "AppMotionObject.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

class SharedControls : public ::testing::Test {
protected:
    test::QmlTestWindow qml;

    void SetUp() override { AppMotionObject::instance()->setReduceMotionOverride(true); }
    void TearDown() override {
        qml.close();
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    }
    QQuickWindow* show(const QByteArray& body, QSize size = QSize(420, 200)) {
        QQuickWindow* window = qml.show(body, size);
        EXPECT_TRUE(window) << qml.error();
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    QQuickItem* item(const char* name) const { return test::findItem(qml.window()->contentItem(), name); }
    bool click(const char* name) { return test::clickItem(qml.window(), item(name)); }
};

}  // namespace

// A click chooses a segment; a second click on the chosen one keeps it chosen
// and drawn as chosen, and the other segments stay unchosen.
TEST_F(SharedControls, TheChosenSegmentStaysChosenWhenClickedAgain) {
    ASSERT_TRUE(show(R"(
        property int picked: 0
        property int requests: 0
        SegmentedFilter {
            objectName: "filter"
            width: 300
            labels: ["Active", "Failed", "All"]
            currentIndex: picked
            segmentObjectName: "segment"
            accessibleName: "Queue filter"
            onChosen: index => { picked = index; requests += 1 }
        })"));
    auto checked = [&] {
        QList<bool> states;
        for (const char* name : {"segment0", "segment1", "segment2"})
            states << item(name)->property("checked").toBool();
        return states;
    };
    EXPECT_EQ(checked(), (QList<bool>{true, false, false}));
    ASSERT_TRUE(click("segment2"));
    EXPECT_EQ(checked(), (QList<bool>{false, false, true}));
    ASSERT_TRUE(click("segment2"));
    EXPECT_EQ(checked(), (QList<bool>{false, false, true})) << "a second click leaves it chosen";
    EXPECT_EQ(qml.window()->property("picked").toInt(), 2);
    EXPECT_EQ(qml.window()->property("requests").toInt(), 2);
    // Set from outside (the screen's model), the segments follow.
    qml.window()->setProperty("picked", 1);
    EXPECT_EQ(checked(), (QList<bool>{false, true, false}));
}

// The plate keeps its height when the clear button appears with the first
// keystroke; the button clears, and the field's names reach assistive tools.
TEST_F(SharedControls, TheSearchFieldDoesNotGrowWithItsClearButton) {
    ASSERT_TRUE(show(R"(
        property string typed
        SearchField {
            objectName: "search"
            width: 260
            focus: true
            fieldObjectName: "field"
            clearObjectName: "clear"
            placeholderText: "Search channels…"
            accessibleName: "Search channels"
            clearAccessibleName: "Clear channel search"
            text: typed
            onEdited: text => typed = text
            onClearRequested: typed = ""
        })"));
    QQuickItem* search = item("search");
    const qreal empty = search->height();
    EXPECT_FALSE(item("clear")->isVisible());
    ASSERT_TRUE(click("field"));
    QTest::keyClick(qml.window(), 'a');
    ASSERT_TRUE(QQuickTest::qWaitForPolish(qml.window()));
    EXPECT_EQ(qml.window()->property("typed").toString(), "a");
    EXPECT_TRUE(item("clear")->isVisible());
    EXPECT_EQ(search->height(), empty) << "no growth under the first keystroke";
    ASSERT_TRUE(click("clear"));
    EXPECT_EQ(qml.window()->property("typed").toString(), QString());
    EXPECT_EQ(item("field")->property("text").toString(), QString());
}

// Title, message and action are centred under each other, the action a
// prominent or a secondary button as asked.
TEST_F(SharedControls, TheEmptyStateIsCentred) {
    ASSERT_TRUE(show(R"(
        property int triggered: 0
        EmptyState {
            objectName: "empty"
            width: 360
            symbol: "tray"
            title: "Queue is empty"
            titleObjectName: "title"
            message: "Add a video link."
            messageObjectName: "message"
            actionText: "Start New Download"
            actionObjectName: "action"
            prominentAction: true
            onActionTriggered: triggered += 1
        })"));
    ASSERT_TRUE(QQuickTest::qWaitForPolish(qml.window()));
    const qreal middle = item("empty")->width() / 2;
    for (const char* name : {"title", "message"}) {
        QQuickItem* text = item(name);
        ASSERT_TRUE(text && text->isVisible()) << name;
        // The drawn text, not only its box, sits in the middle.
        const qreal drawn = text->property("contentWidth").toReal();
        const QPointF start = text->mapToItem(item("empty"), QPointF((text->width() - drawn) / 2, 0));
        ASSERT_LT(drawn, text->width()) << name;
        EXPECT_EQ(text->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter)) << name;
        EXPECT_NEAR(start.x() + drawn / 2, middle, 1) << name;
    }
    ASSERT_TRUE(click("action"));
    EXPECT_EQ(qml.window()->property("triggered").toInt(), 1);
}

// The question names what happens; Cancel closes without acting, the action
// reports once.
TEST_F(SharedControls, TheDestructiveConfirmationAsksFirst) {
    ASSERT_TRUE(show(R"(
        property int confirmations: 0
        ConfirmDestructiveDialog {
            objectName: "confirm"
            visible: true
            title: "Delete all queue items?"
            text: "This permanently removes 3 item(s)."
            confirmText: "Delete All"
            titleObjectName: "title"
            messageObjectName: "message"
            cancelObjectName: "cancel"
            confirmObjectName: "ok"
            onConfirmed: confirmations += 1
        })",
                     QSize(600, 400)));
    QObject* dialog = qml.window()->findChild<QObject*>("confirm");
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(test::waitUntil([&] { return dialog->property("opened").toBool(); }));
    EXPECT_EQ(item("title")->property("text").toString(), "Delete all queue items?");
    EXPECT_EQ(item("message")->property("text").toString(), "This permanently removes 3 item(s).");
    ASSERT_TRUE(click("ok"));
    EXPECT_EQ(qml.window()->property("confirmations").toInt(), 1);
    ASSERT_TRUE(click("cancel"));
    EXPECT_TRUE(test::waitUntil([&] { return !dialog->property("visible").toBool(); }));
    EXPECT_EQ(qml.window()->property("confirmations").toInt(), 1);
}

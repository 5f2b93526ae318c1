/*
 * Checks how items flow into lines, first in arrangeFlow with bare sizes and then in the
 * FlowLayout item with real children, both without a window and inside one. The same widths of 60,
 * 30 and 50 with a spacing of 8 are used in the table and in the first QML test, so their expected
 * positions agree: at a width of 100 the third item wraps and the whole is 98 x 48. A change to
 * the wrapping rule therefore shows in both places.
 */
#include "FlowLayout.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

// Lets gtest print points and sizes readably when a comparison fails. It finds PrintTo through the
// argument's namespace, so these must stand in Qt's own, which the macros open when Qt is built
// with one.
QT_BEGIN_NAMESPACE
void PrintTo(const QPointF& p, std::ostream* os) {
    *os << "(" << p.x() << ", " << p.y() << ")";
}
void PrintTo(const QSizeF& s, std::ostream* os) {
    *os << s.width() << " x " << s.height();
}
QT_END_NAMESPACE

TEST(FlowLayout, Arrangement) {
    // `width` is the width on offer, with nullopt for no limit. `size` is the extent of the whole
    // arrangement, which is not wider than a given width.
    struct Case {
        const char* name;
        QList<QSizeF> sizes;
        std::optional<qreal> width;
        QList<QPointF> origins;
        QSizeF size;
    };
    const QSizeF a(60, 20), b(30, 20), c(50, 20);
    // With a spacing of 8, b starts at 60 + 8 = 68 and ends at 98, so it fits in 98 but not in
    // 97.9. c would start at 106 and end at 156, past 100, so it goes to y = 20 + 8 = 28. An item
    // wider than the line keeps its 150 while the whole reports 100, and the next one starts at 28
    // + 30 + 8 = 66.
    const Case cases[] = {
        {"third item wraps", {a, b, c}, 100, {{0, 0}, {68, 0}, {0, 28}}, {98, 48}},
        {"exact fit stays on the line", {a, b}, 98, {{0, 0}, {68, 0}}, {98, 20}},
        {"a hair short wraps", {a, b}, 97.9, {{0, 0}, {0, 28}}, {60, 48}},
        {"no width: one line", {a, b, c}, std::nullopt, {{0, 0}, {68, 0}, {106, 0}}, {156, 20}},
        {"too wide alone", {QSizeF(150, 30)}, 100, {{0, 0}}, {100, 30}},
        {"too wide in the middle takes its own line",
         {b, QSizeF(150, 30), b},
         100,
         {{0, 0}, {0, 28}, {0, 66}},
         {100, 86}},
        {"lines are as tall as their tallest item",
         {QSizeF(40, 10), QSizeF(40, 32), QSizeF(40, 12)},
         90,
         {{0, 0}, {48, 0}, {0, 40}},
         {88, 52}},
        {"nothing", {}, 100, {}, {0, 0}},
        {"zero width offered", {a}, 0, {{0, 0}}, {0, 20}},
    };
    for (const Case& k : cases) {
        const FlowArrangement flow = arrangeFlow(k.sizes, k.width, 8, 8);
        // Fatal, because the loop below indexes the frames by the expected count.
        ASSERT_EQ(flow.frames.size(), k.origins.size()) << k.name;
        for (qsizetype i = 0; i < k.origins.size(); ++i) {
            EXPECT_EQ(flow.frames[i].topLeft(), k.origins[i]) << k.name << " item " << i;
            EXPECT_EQ(flow.frames[i].size(), k.sizes[i]) << k.name << " keeps its natural size";
        }
        EXPECT_EQ(flow.size, k.size) << k.name;
    }
    // Spacing and line spacing are separate.
    const FlowArrangement wide = arrangeFlow({a, b, c}, 100, 4, 12);
    // With 4 between items b ends at 94 and c would end at 148, so c still wraps, now at 20 + 12 =
    // 32. Swapped arguments would put it at 24.
    EXPECT_EQ(wide.frames[2].topLeft(), QPointF(0, 32));
}

namespace {

// Builds a flow from inline QML without a window. The caller owns the item, and `engine` must
// outlive it: the tests declare the engine first, so it is destroyed last. Gives null, with the
// QML errors reported, when creation fails.
std::unique_ptr<QQuickItem> makeFlow(QQmlEngine& engine, const char* body) {
    QQmlComponent component(&engine);
    component.setData(QByteArray("import QtQuick\nimport Quorvel\n") + body, QUrl());
    auto* item = qobject_cast<QQuickItem*>(component.create());
    EXPECT_TRUE(item) << component.errorString().toStdString();
    return std::unique_ptr<QQuickItem>(item);
}

// Repeater-made children are the flow's visual children but not its QObject children.
QQuickItem* child(QQuickItem* flow, const char* name) {
    for (QQuickItem* item : flow->childItems())
        if (item->objectName() == QLatin1String(name)) return item;
    return nullptr;
}

// A missing child gives (-1, -1), a place no test here expects, so the comparison fails instead of
// crashing.
QPointF position(QQuickItem* flow, const char* name) {
    QQuickItem* item = child(flow, name);
    return item ? item->position() : QPointF(-1, -1);
}

}  // namespace

TEST(FlowLayout, PlacesItsChildrenAndFollowsChanges) {
    QQmlEngine engine;
    auto flow = makeFlow(engine, R"(
        FlowLayout {
            width: 100
            spacing: 8
            lineSpacing: 8
            Rectangle { objectName: "a"; width: 60; height: 20 }
            Rectangle { objectName: "hidden"; width: 500; height: 20; visible: false }
            Rectangle { objectName: "b"; width: 30; height: 20 }
            Repeater {
                model: 1
                Rectangle { objectName: "c"; width: 50; height: 20 }
            }
        })");
    ASSERT_TRUE(flow);
    EXPECT_EQ(position(flow.get(), "a"), QPointF(0, 0));
    // The hidden item, 500 wide, takes neither room nor spacing: b follows a directly.
    EXPECT_EQ(position(flow.get(), "b"), QPointF(68, 0));
    EXPECT_EQ(position(flow.get(), "c"), QPointF(0, 28));
    EXPECT_EQ(flow->implicitHeight(), 48);
    EXPECT_EQ(flow->height(), 48);
    EXPECT_EQ(flow->property("contentWidth").toReal(), 98);
    EXPECT_EQ(flow->implicitWidth(), 156) << "the natural width is one line";

    // Positions are read straight after each change with no event loop run between, so the flow
    // has to lay out again at once.
    flow->setWidth(300);
    EXPECT_EQ(position(flow.get(), "c"), QPointF(106, 0));
    EXPECT_EQ(flow->height(), 20);

    // A child growing or appearing moves the others.
    child(flow.get(), "a")->setWidth(220);
    // 220 + 8 = 228. b ends at 258, and c would end at 266 + 50 = 316, past 300.
    EXPECT_EQ(position(flow.get(), "b"), QPointF(228, 0));
    EXPECT_EQ(position(flow.get(), "c"), QPointF(0, 28));
    child(flow.get(), "hidden")->setVisible(true);
    // Now shown and wider than the flow, it gets a line of its own and pushes b and c down to 28 +
    // 20 + 8 = 56. contentWidth stays at the flow's 300, not the item's 500.
    EXPECT_EQ(position(flow.get(), "hidden"), QPointF(0, 28));
    EXPECT_EQ(position(flow.get(), "b"), QPointF(0, 56));
    EXPECT_EQ(position(flow.get(), "c"), QPointF(38, 56));
    EXPECT_EQ(flow->property("contentWidth").toReal(), 300);
}

TEST(FlowLayout, WithoutAWidthEverythingSitsOnOneLine) {
    QQmlEngine engine;
    auto flow = makeFlow(engine, R"(
        FlowLayout {
            spacing: 8
            Rectangle { objectName: "a"; width: 60; height: 20 }
            Rectangle { objectName: "b"; width: 30; height: 24 }
        })");
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->width(), 98);
    EXPECT_EQ(flow->height(), 24);
    EXPECT_EQ(position(flow.get(), "b"), QPointF(68, 0));
}

TEST(FlowLayout, LaysOutBeforeTheFrameInAWindow) {
    test::QmlTestWindow qml;
    QQuickWindow* window = qml.show(R"(
        ColumnLayout {
            anchors.fill: parent
            FlowLayout {
                objectName: "flow"
                Layout.fillWidth: true
                Layout.preferredHeight: implicitHeight
                Repeater {
                    model: 4
                    Rectangle { objectName: "chip" + index; width: 50; height: 20 }
                }
            }
            Item { Layout.fillHeight: true }
        })",
                                    QSize(120, 200));
    ASSERT_TRUE(window) << qml.error();
    QQuickItem* flow = qml.item("flow");
    ASSERT_TRUE(flow);
    // The width comes from the surrounding ColumnLayout, so the test waits for it. At 120 two
    // chips fit, ending at 108, and a third would end at 166; chip3 is thus second on the second
    // line, at (58, 28).
    EXPECT_TRUE(test::waitUntil([&] { return flow->width() == 120 && position(flow, "chip3") == QPointF(58, 28); }));
    EXPECT_EQ(flow->height(), 48);
    EXPECT_FALSE(window->grabWindow().isNull());
}

// Where a menu opens from its button.

#include "MenuPlacement.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace quorvel;

// Runs MenuPlacement::place over a table of buttons and menus in one 360 by 400 area, compares the
// returned top-left corner exactly, and checks that the menu stays clear of the button wherever
// some side has room.
TEST(MenuPlacement, OpensWhereItFitsAndNeverOverItsButton) {
    const QRectF bounds(0, 0, 360, 400);
    struct Case {
        const char* what;
        QRectF button;
        QSizeF menu;
        QPointF expected;
    };
    // The sides are tried in the order below, above, right, left. For the button at (20, 150) and
    // a 160 by 300 menu, below would end at 474 and above would start at -150, so it opens at x 44
    // with y pulled up to 100.
    const Case cases[] = {
        {"room below", {20, 40, 24, 24}, {160, 100}, {20, 64}},
        {"no room below: above", {300, 360, 24, 24}, {160, 100}, {200, 260}},
        {"above, up to the top", {20, 300, 24, 24}, {160, 300}, {20, 0}},
        {"neither below nor above: to the right", {20, 150, 24, 24}, {160, 300}, {44, 100}},
        {"nor to the right: to the left", {300, 150, 24, 24}, {160, 300}, {140, 100}},
        {"nowhere: below", {100, 150, 24, 24}, {300, 300}, {60, 174}},
        {"wider than the room to the right: its right edge inside", {300, 40, 24, 24}, {160, 100}, {200, 64}},
        {"wider than the bounds: from the left edge", {100, 40, 24, 24}, {400, 100}, {0, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QPointF at = MenuPlacement::place(c.button, c.menu, bounds);
        EXPECT_EQ(at, c.expected);
        if (std::string_view(c.what) != "nowhere: below") {
            EXPECT_FALSE(QRectF(at, c.menu).intersects(c.button)) << "over the button";
        }
    }
}

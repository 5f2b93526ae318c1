// What a scrolled form's content keeps while the pointer works in it, and how
// far bringing a part into view scrolls it.

#include "ScrolledContent.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(ScrolledContent, NeverShrinksUnderThePointerAndGivesTheRoomBackOnceItHasLeft) {
    const struct {
        const char* what;
        bool pointerInside;
        // The height the content asks for by itself; `height` is what it must report after the
        // step.
        qreal natural;
        qreal height;
    } steps[] = {
        {"at rest", false, 800, 800},
        {"the pointer comes: the content grows", true, 900, 900},
        {"a notice at the end shrinks under the pointer", true, 860, 900},
        {"and grows again, past what was kept", true, 950, 950},
        {"the pointer leaves: its own height", false, 950, 950},
        {"shrinks with no pointer over it", false, 700, 700},
    };
    // One object goes through all the steps, so their order matters: the third asks for 860 but
    // still expects the 900 reached in the second.
    ScrolledContent content;
    for (const auto& step : steps) {
        content.setPointerInside(step.pointerInside);
        content.setNatural(step.natural);
        EXPECT_EQ(content.height(), step.height) << step.what;
    }
}

TEST(ScrolledContent, APartBroughtIntoViewScrollsNoFurtherThanItMust) {
    ScrolledContent content;
    // With the 300 high view the scroll can reach 1000 - 300 = 700 at most, which caps the part
    // ending at 1050 that would otherwise need 750.
    content.setNatural(1000);
    // A view 300 high.
    const struct {
        const char* what;
        // `contentY` is the scroll before the call; a bottom at 600 needs 600 - 300 = 300, while
        // the 400 high part can't fit and settles for its top.
        qreal top, bottom, contentY, expected;
    } cases[] = {
        {"already in view", 100, 200, 50, 50},
        {"below: its bottom comes to the view's", 500, 600, 50, 300},
        {"above: its top comes to the view's", 100, 200, 400, 100},
        {"taller than the view: its top", 400, 800, 0, 400},
        {"at the end: no further than the content goes", 900, 1050, 0, 700},
        {"at the start: not before it", -10, 100, 200, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content.contentYShowing(c.top, c.bottom, c.contentY, 300), c.expected) << c.what;
}

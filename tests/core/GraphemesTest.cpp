/*
 * Checks that text is counted and cut by whole grapheme clusters, so that a cut from either end
 * keeps a base letter with its accent and a flag with both its halves. Limits are given as a
 * number of characters or as a budget of UTF-8 bytes.
 */
#include "Graphemes.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(Graphemes, CountsAndCutsWholeUserPerceivedCharacters) {
    // "e" + combining acute, a flag (two regional indicators), then plain letters.
    const QString text = QStringLiteral("e\u0301\U0001F1EB\U0001F1F7ab");
    EXPECT_EQ(Graphemes::count(text), 4);
    // The second argument caps the result: the text has four characters, but 2 is returned.
    EXPECT_EQ(Graphemes::count(text, 2), 2);
    EXPECT_EQ(Graphemes::count(QString()), 0);

    const struct {
        qsizetype n;
        QString leading;
        QString trailing;
    } cases[] = {
        {0, QString(), QString()},
        {1, QStringLiteral("e\u0301"), QStringLiteral("b")},
        {2, QStringLiteral("e\u0301\U0001F1EB\U0001F1F7"), QStringLiteral("ab")},
        {3, QStringLiteral("e\u0301\U0001F1EB\U0001F1F7a"), QStringLiteral("\U0001F1EB\U0001F1F7ab")},
        {4, text, text},
        {99, text, text},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Graphemes::leading(text, c.n), c.leading) << c.n;
        EXPECT_EQ(Graphemes::trailing(text, c.n), c.trailing) << c.n;
    }
}

TEST(Graphemes, NeverSplitsASurrogatePair) {
    // Qt's finder reports a boundary inside the pair of U+111E1.
    const QString text = QStringLiteral("x\U000111E1\U000111E1y");
    EXPECT_EQ(Graphemes::count(text), 4);
    EXPECT_EQ(Graphemes::leading(text, 2), QStringLiteral("x\U000111E1"));
    EXPECT_EQ(Graphemes::trailing(text, 2), QStringLiteral("\U000111E1y"));
    // x takes 1 byte and each U+111E1 takes 4, so 8 bytes hold 1 + 4 = 5; the second would need 9.
    EXPECT_EQ(Graphemes::leadingUtf8(text, 8), QStringLiteral("x\U000111E1"));
    EXPECT_EQ(Graphemes::leadingUtf8(text, 4), QStringLiteral("x"));
    EXPECT_EQ(Graphemes::leadingUtf8(text, 10), text);
    EXPECT_EQ(Graphemes::leadingUtf8(text, 0), QString());
}

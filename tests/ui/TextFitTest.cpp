// Texts shortened in the middle to fit a box of several lines.

#include "TextFit.h"

#include <QFont>

#include <gtest/gtest.h>

using namespace quorvel;

TEST(TextFit, KeepsTheStartAndTheEndOfWhatDoesNotFit) {
    QFont font(QStringLiteral("monospace"));
    font.setPointSizeF(10);
    const QString path = QStringLiteral(
        "video.example/Studio Channel/2026/12/2026-12-15 - Interview with the Director about the whole making of "
        "the film, from the first sketches to the last night of shooting - 1080p.mp4");
    ASSERT_GT(TextFit::lineCount(path, font, 200), 2);

    const QString fitted = TextFit::middleElided(path, font, 200, 2);
    EXPECT_LE(TextFit::lineCount(fitted, font, 199), 2);
    const qsizetype cut = fitted.indexOf(u'\u2026');
    ASSERT_GT(cut, 0);
    EXPECT_TRUE(path.startsWith(fitted.left(cut)));
    EXPECT_TRUE(path.endsWith(fitted.mid(cut + 1)));
    EXPECT_GT(fitted.size(), 40) << "as much as two lines hold";

    // What fits stays as it is.
    EXPECT_EQ(TextFit::middleElided(QStringLiteral("Interview.mp4"), font, 200, 2), QStringLiteral("Interview.mp4"));
    // A character made of several code points is kept whole or left out whole.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(200);
    const QString fittedFlags = TextFit::middleElided(flags, font, 200, 2);
    EXPECT_EQ((fittedFlags.size() - 1) % 4, 0) << fittedFlags.size();
}

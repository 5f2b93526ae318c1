// Texts shortened in the middle to fit a box of several lines, and measured as
// Qt Quick lays them out.

#include "QmlTestSupport.h"
#include "TextFit.h"

#include <QFont>
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>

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

// A text measured as wide as Qt Quick draws it, in the sizes and weights the
// desktops' fonts give, so that a box sized by it never shortens it; the widest
// of several is the widest one's.
TEST(TextFit, MeasuresATextAsQtQuickLaysItOut) {
    test::QmlTestWindow qml;
    ASSERT_TRUE(qml.show(R"(
        Text { objectName: "text"; textFormat: Text.PlainText }
    )")) << qml.error();
    QQuickItem* text = qml.item("text");
    const QStringList texts{QStringLiteral("Length"), QStringLiteral("All in the download folder"),
                            QStringLiteral("Search title, channel or site\u2026"), QStringLiteral("Add & Check")};
    for (const qreal points : {6.9, 9.0, 10.0, 11.1, 12.0}) {
        for (const QFont::Weight weight : {QFont::Normal, QFont::DemiBold}) {
            QFont font = QGuiApplication::font();
            font.setPointSizeF(points);
            font.setWeight(weight);
            text->setProperty("font", font);
            qreal widest = 0;
            for (const QString& shown : texts) {
                text->setProperty("text", shown);
                const qreal measured = TextFit::naturalWidth(shown, font);
                widest = std::max(widest, measured);
                EXPECT_GE(measured, text->implicitWidth()) << points << " pt " << weight << " " << shown.toStdString();
                EXPECT_LT(measured - text->implicitWidth(), 1)
                    << points << " pt " << weight << " " << shown.toStdString();
            }
            EXPECT_EQ(TextFit::widest(texts, font), widest);
        }
    }
    EXPECT_EQ(TextFit::widest({}, QGuiApplication::font()), 0);
}

#include "BoundedDataBuffer.h"
#include "LineBuffer.h"

#include <gtest/gtest.h>

#include <limits>

using namespace quorvel;

namespace {
const QString kMarker = QStringLiteral("\u2026[line truncated]");
}

TEST(LineBuffer, EveryTerminatorKindEndsALineAndEmptyLinesVanish) {
    LineBuffer buffer;
    EXPECT_EQ(buffer.append("a\nb\r\nc\r"), (QStringList{"a", "b", "c"}));
    // The LF completing a CR-LF split across chunks ends only an empty line.
    EXPECT_EQ(buffer.append("\nd"), QStringList{});
    EXPECT_EQ(buffer.bufferedByteCount(), 1);
    EXPECT_EQ(buffer.flush(), QStringList{"d"});
    EXPECT_EQ(buffer.bufferedByteCount(), 0);
    EXPECT_EQ(buffer.append("\n\n"), QStringList{});
    EXPECT_EQ(buffer.append(""), QStringList{});
    EXPECT_EQ(buffer.flush(), QStringList{});
}

TEST(LineBuffer, ALineArrivingInPiecesComesOutWhole) {
    LineBuffer buffer;
    for (const char* piece : {"hel", "lo w", "orld"}) EXPECT_TRUE(buffer.append(piece).isEmpty());
    EXPECT_EQ(buffer.append("\rnext"), QStringList{"hello world"});
    EXPECT_EQ(buffer.flush(), QStringList{"next"});
}

TEST(LineBuffer, OverlongLinesAreCutAndMarked) {
    LineBuffer buffer(4);
    EXPECT_EQ(buffer.append("0123456789"), QStringList{"0123" + kMarker});
    EXPECT_EQ(buffer.append("abc\n"), QStringList{"abc" + kMarker});
    EXPECT_EQ(buffer.append("xy\n"), QStringList{"xy"});

    // The unterminated tail of a cut line is dropped at the end.
    LineBuffer atEnd(4);
    EXPECT_EQ(atEnd.append("0123456789"), QStringList{"0123" + kMarker});
    EXPECT_EQ(atEnd.flush(), QStringList{});
    // Also when more of it arrived before the end.
    EXPECT_EQ(atEnd.append("0123456789"), QStringList{"0123" + kMarker});
    EXPECT_EQ(atEnd.append("ab"), QStringList{});
    EXPECT_EQ(atEnd.flush(), QStringList{});
    // The flush resets: the next line is whole again.
    EXPECT_EQ(atEnd.append("xy"), QStringList{});
    EXPECT_EQ(atEnd.flush(), QStringList{"xy"});

    // A terminator right after the cut leaves the marker alone.
    LineBuffer direct(4);
    direct.append("0123456789");
    EXPECT_EQ(direct.append("\n"), QStringList{kMarker});

    LineBuffer tiny(0);  // behaves as 1
    EXPECT_EQ(tiny.append("ab"), QStringList{"a" + kMarker});
}

TEST(LineBuffer, InvalidUtf8BecomesReplacementCharacters) {
    LineBuffer buffer;
    const QStringList lines = buffer.append("ok \xff\xfe end\n");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("ok ")));
    EXPECT_TRUE(lines[0].contains(QChar(0xFFFD)));
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" end")));
}

TEST(BoundedDataBuffer, KeepsTheTailWithinTheCap) {
    BoundedDataBuffer big(ProcessRunner::OutputLimit::capped(10));
    QByteArray data(40000, 'x');
    data.replace(data.size() - 10, 10, "0123456789");
    big.append(data);
    EXPECT_EQ(big.snapshot(), QByteArray("0123456789"));

    // Below cap + slack nothing is trimmed yet, but the snapshot is still capped.
    BoundedDataBuffer slack(ProcessRunner::OutputLimit::capped(10));
    slack.append(QByteArray(29990, 'y') + "abcdefghij");
    EXPECT_EQ(slack.snapshot(), QByteArray("abcdefghij"));
    slack.append("KL");
    EXPECT_EQ(slack.snapshot(), QByteArray("cdefghijKL"));

    BoundedDataBuffer zero(ProcessRunner::OutputLimit::capped(0));
    zero.append("anything");
    EXPECT_TRUE(zero.snapshot().isEmpty());

    // A cap at the top of the range keeps everything, like no cap.
    for (const ProcessRunner::OutputLimit limit :
         {ProcessRunner::OutputLimit::uncapped(),
          ProcessRunner::OutputLimit::capped(std::numeric_limits<qint64>::max()),
          ProcessRunner::OutputLimit::capped(std::numeric_limits<qint64>::max() - 10)}) {
        BoundedDataBuffer all(limit);
        for (int i = 0; i < 3; ++i) all.append(data);
        EXPECT_EQ(all.snapshot(), data + data + data);
    }
}

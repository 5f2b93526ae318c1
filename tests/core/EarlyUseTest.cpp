#include "DownloadFormat.h"
#include "DownloadQuality.h"
#include "Utf8Text.h"
#include "VideoMetadata.h"

#include <gtest/gtest.h>

using namespace quorvel;
using quorvel::test::u8;

namespace {

// Tables in other files are built at namespace scope, before main; what the core
// answers then must not depend on which file's statics happen to start first.
struct Early {
    std::optional<DownloadQuality> customQuality = DownloadQuality::fromRawValue(QStringLiteral("custom-720p"));
    QString customRaw = DownloadQuality::custom(720).rawValue();
    QString noSpeed = DownloadFormat::speed(0.0);
    QString range = DownloadFormat::trimRange(30.0, 105.0).value_or(QString());
    QList<qint64> heights = [] {
        VideoMetadata m;
        m.formats = QList<VideoFormat>{{std::nullopt, 480, QStringLiteral("none"), QStringLiteral("opus")},
                                       {std::nullopt, 720, QStringLiteral("avc1"), QStringLiteral("none")}};
        return m.videoHeights();
    }();
    QString watchPage = [] {
        FlatPlaylistEntry e;
        e.id = QStringLiteral("abc");
        return e.videoURL();
    }();
};

const Early kEarly;

}  // namespace

TEST(EarlyUse, ValuesBuiltBeforeMainAreTheSameAsLater) {
    EXPECT_EQ(kEarly.customQuality, DownloadQuality::custom(720));
    EXPECT_EQ(u8(kEarly.customRaw), "custom-720p");
    EXPECT_EQ(u8(kEarly.noSpeed), "\u2013");
    EXPECT_EQ(u8(kEarly.range), "0:30\u20131:45");
    EXPECT_EQ(kEarly.heights, QList<qint64>{720});
    EXPECT_EQ(u8(kEarly.watchPage), "https://www.youtube.com/watch?v=abc");
}

#include "ImageFixtures.h"
#include "TestSupport.h"
#include "ThumbnailFetcher.h"
#include "ThumbnailImage.h"
#include "ThumbnailTestDoubles.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <algorithm>

using namespace quorvel;

using test::encoded;
using test::picture;

namespace {

long peakResidentKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// `jpeg` with its last scan repeated until it holds `scans` of them. Each repeat
// is a few bytes on the wire, and the decoder goes over the whole picture for it.
QByteArray withScans(const QByteArray& jpeg, qsizetype scans) {
    const qsizetype last = jpeg.lastIndexOf("\xFF\xDA");
    const QByteArray scan = jpeg.mid(last, jpeg.size() - 2 - last);
    QByteArray result = jpeg.left(jpeg.size() - 2);
    for (qsizetype i = ThumbnailImage::jpegScanCount(jpeg).value_or(scans); i < scans; ++i) result += scan;
    return result + "\xFF\xD9";
}

// `gif` grown to `size` bytes by comments, which a decoder reads past.
QByteArray withComments(QByteArray gif, qsizetype size) {
    QByteArray comments;
    while (gif.size() + comments.size() + 4 < size) {
        const int length = int(std::min<qsizetype>(255, size - gif.size() - comments.size() - 4));
        comments += "\x21\xFE"_qba + char(length) + QByteArray(length, 'c') + '\0';
    }
    return gif.insert(gif.size() - 1, comments);  // before its trailer
}

// A run-length coded BMP of `width` x `height` whose runs paint a few rows
// of its two colours and end the picture there: `size` bytes in all.
QByteArray runLengthBmp(int width, int height, qsizetype size) {
    const auto little = [](QByteArray& out, quint32 value, int bytes) {
        for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
    };
    constexpr int headers = 14 + 40 + 2 * 4;
    QByteArray runs;
    while (headers + runs.size() + 4 <= size) runs += "\xFF\x01"_qba;  // 255 pixels of the second colour
    runs += "\x00\x01"_qba;                                            // end of picture
    QByteArray bmp("BM");
    little(bmp, quint32(headers + runs.size()), 4);
    little(bmp, 0, 4);
    little(bmp, headers, 4);
    little(bmp, 40, 4);
    little(bmp, quint32(width), 4);
    little(bmp, quint32(height), 4);
    little(bmp, 1, 2);  // planes
    little(bmp, 8, 2);  // bits per pixel
    little(bmp, 1, 4);  // eight-bit runs
    little(bmp, quint32(runs.size()), 4);
    little(bmp, 2835, 4);
    little(bmp, 2835, 4);
    little(bmp, 2, 4);  // colours in the table
    little(bmp, 0, 4);
    bmp += "\x00\x00\x00\x00\xFF\xFF\xFF\x00"_qba;
    return bmp + runs;
}

}  // namespace

TEST(ThumbnailImage, DecodesRasterImagesScaledToTheLongestSideWithOrientation) {
    struct Case {
        const char* name;
        QByteArray body;
        QSize expected;
    };
    const Case cases[] = {
        {"wide jpeg", encoded(picture(1280, 720), "jpeg"), {480, 270}},
        {"tall webp", encoded(picture(400, 1000), "webp"), {192, 480}},
        {"small png is not enlarged", encoded(picture(300, 200), "png"), {300, 200}},
        {"bmp", encoded(picture(481, 100), "bmp"), {480, 100}},
        // Stored on its side with an orientation tag: shown upright.
        {"rotated jpeg", encoded(picture(640, 360), "jpeg", QImageIOHandler::TransformationRotate90), {270, 480}},
        // The reader reports the 1 x 1 frame; the canvas is what is decoded.
        {"gif canvas far wider than its frame", test::ImageFixtures::gifWithCanvas(2000, 1000), {480, 240}},
        {"gif canvas far taller than its frame", test::ImageFixtures::gifWithCanvas(1, 3000), {1, 480}},
    };
    for (const Case& c : cases) {
        const std::optional<QImage> image = ThumbnailImage::decode(c.body);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.expected) << c.name;
    }
    // The rotation moved the marked corner from the top left to the top right.
    const std::optional<QImage> rotated = ThumbnailImage::decode(cases[4].body);
    ASSERT_TRUE(rotated);
    EXPECT_GT(qRed(rotated->pixel(rotated->width() - 5, 5)), 200);
    EXPECT_LT(qRed(rotated->pixel(5, 5)), 100);
}

TEST(ThumbnailImage, RefusesWhatIsNoWholeRasterPictureWithoutDecodingIt) {
    const QByteArray jpeg = encoded(picture(800, 600), "jpeg");
    const QByteArray svg =
        "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\" width=\"50000\" height=\"50000\">"
        "<rect width=\"50000\" height=\"50000\" fill=\"red\"/></svg>";
    const QByteArray bomb = test::ImageFixtures::hugePng(30000, 30000);
    ASSERT_LT(bomb.size(), 2 * 1024 * 1024) << "small on the wire";

    const long before = peakResidentKilobytes();
    const std::pair<const char*, QByteArray> refused[] = {
        {"empty", {}},
        {"html", "<!doctype html><html><body><img src=x></body></html>"},
        {"svg", svg},
        {"truncated jpeg", jpeg.left(jpeg.size() / 2)},
        {"jpeg without its end marker", jpeg.left(jpeg.size() - 2)},
        {"30000 x 30000 png", bomb},
        {"ico", encoded(picture(64, 64), "ico")},
        {"gif of a 30000 x 1 canvas", test::ImageFixtures::gifWithCanvas(30000, 1)},
        {"gif of a 16400 x 2000 canvas", test::ImageFixtures::gifWithCanvas(16400, 2000)},
    };
    for (const auto& [name, body] : refused) EXPECT_FALSE(ThumbnailImage::decode(body)) << name;
    EXPECT_LT(peakResidentKilobytes() - before, 100 * 1024) << "no full-size decode";
}

// The largest picture allowed, declared by a body of a few kilobytes, would be
// decoded whole, four at a time on the thumbnail workers.
TEST(ThumbnailImage, RefusesAPictureWhoseDeclaredSizeIsOutOfProportionToItsBytes) {
    const int side = 5792;  // 5792 x 5792: just within the largest picture allowed
    ASSERT_LE(qint64(side) * side, ThumbnailImage::maxSourcePixels);
    const QByteArray gif = withComments(test::ImageFixtures::gifWithCanvas(side, side), 1300);
    const QByteArray bmp = runLengthBmp(side, side, 4600);
    ASSERT_EQ(gif.size(), 1300);
    ASSERT_EQ(bmp.size(), 4600);
    QBuffer buffer;
    buffer.setData(bmp);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    ASSERT_EQ(QImageReader(&buffer).size(), QSize(side, side)) << "a picture as declared";

    const long before = peakResidentKilobytes();
    EXPECT_FALSE(ThumbnailImage::decode(gif)) << "1.3 KB gif of a 5792 x 5792 canvas";
    EXPECT_FALSE(ThumbnailImage::decode(bmp)) << "4.6 KB bmp of 5792 x 5792";
    EXPECT_LT(peakResidentKilobytes() - before, 100 * 1024) << "no full-size decode";

    // Up to a size any worker affords, a body of any length is decoded; beyond
    // it, one with bytes in proportion to its pixels.
    const std::optional<QImage> small = ThumbnailImage::decode(runLengthBmp(2048, 2048, 600));
    ASSERT_TRUE(small);
    EXPECT_EQ(small->size(), QSize(480, 480));
    const std::optional<QImage> wide = ThumbnailImage::decode(runLengthBmp(4096, 2048, 8 * 1024));
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->size(), QSize(480, 240));
    EXPECT_FALSE(ThumbnailImage::decode(runLengthBmp(4096, 2048, 8 * 1024 - 4)));
}

TEST(ThumbnailImage, TellsACompleteJpegByWalkingItsSegments) {
    const QByteArray baseline = encoded(picture(320, 240), "jpeg");
    const QByteArray progressive = encoded(picture(320, 240), "jpeg", QImageIOHandler::TransformationNone, true);
    for (const QByteArray& jpeg : {baseline, progressive}) {
        EXPECT_TRUE(ThumbnailImage::isCompleteJpeg(jpeg));
        EXPECT_TRUE(ThumbnailImage::isCompleteJpeg(jpeg + QByteArray(100, '\0'))) << "padding after the end";
        for (qsizetype cut = 0; cut < jpeg.size(); cut += 97)
            EXPECT_FALSE(ThumbnailImage::isCompleteJpeg(jpeg.left(cut))) << cut;
        EXPECT_FALSE(ThumbnailImage::isCompleteJpeg(jpeg.left(jpeg.size() - 1)));
    }
    // An end marker inside a metadata segment (an embedded preview) ends nothing.
    const QByteArray preview = "Exif\0\0\xFF\xD8\xFF\xD9"_qba;
    QByteArray withPreview = "\xFF\xD8\xFF\xE1"_qba;
    withPreview += char((preview.size() + 2) >> 8);
    withPreview += char((preview.size() + 2) & 0xFF);
    withPreview += preview + baseline.mid(2);
    EXPECT_TRUE(ThumbnailImage::isCompleteJpeg(withPreview));
    EXPECT_FALSE(ThumbnailImage::isCompleteJpeg(withPreview.left(withPreview.size() / 2)));
    EXPECT_TRUE(ThumbnailImage::decode(withPreview));
}

TEST(ThumbnailImage, RefusesAJpegOfMoreScansThanEncodersWriteBeforeDecodingIt) {
    const QByteArray progressive = encoded(picture(640, 480), "jpeg", QImageIOHandler::TransformationNone, true);
    const std::optional<int> written = ThumbnailImage::jpegScanCount(progressive);
    ASSERT_TRUE(written);
    EXPECT_GT(*written, 1);
    EXPECT_EQ(ThumbnailImage::jpegScanCount(encoded(picture(640, 480), "jpeg")), 1);

    const QByteArray most = withScans(progressive, ThumbnailImage::maxJpegScans);
    EXPECT_EQ(ThumbnailImage::jpegScanCount(most), ThumbnailImage::maxJpegScans);
    const std::optional<QImage> decoded = ThumbnailImage::decode(most);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->size(), QSize(480, 360));

    EXPECT_FALSE(ThumbnailImage::decode(withScans(progressive, ThumbnailImage::maxJpegScans + 1)));
    // As many scans as the largest body a download hands over holds: tens of
    // thousands, each a pass over the whole picture.
    const qint64 cap = ThumbnailFetchSettings{}.maxBodyBytes;
    const qsizetype scanBytes = withScans(progressive, *written + 1).size() - progressive.size();
    const QByteArray flood = withScans(progressive, *written + (cap - progressive.size()) / scanBytes);
    ASSERT_LE(flood.size(), cap);
    ASSERT_GT(flood.size(), cap - scanBytes);
    EXPECT_FALSE(ThumbnailImage::decode(flood)) << ThumbnailImage::jpegScanCount(flood).value_or(0) << " scans";
}

TEST(ThumbnailImage, WritesTheJpegThroughItsTemporaryName) {
    QTemporaryDir dir;
    const QString destination = dir.filePath(QStringLiteral("r-0123.jpg"));
    EXPECT_EQ(ThumbnailImage::temporaryPath(destination), dir.filePath(QStringLiteral("r-0123.tmp.jpg")));

    test::writeFile(destination, "an older picture");
    ASSERT_TRUE(ThumbnailImage::writeJpeg(picture(480, 270), destination));
    QImageReader reader(destination);
    EXPECT_EQ(reader.format(), "jpeg");
    EXPECT_EQ(reader.size(), QSize(480, 270));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("r-0123.jpg")});

    const QString nowhere = dir.filePath(QStringLiteral("missing/r-1.jpg"));
    EXPECT_FALSE(ThumbnailImage::writeJpeg(picture(10, 10), nowhere));
    EXPECT_FALSE(QFile::exists(ThumbnailImage::temporaryPath(nowhere)));
}

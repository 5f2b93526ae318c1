/*
 * Tests the thumbnail cache in layers: the pixel size worked out from the size on screen, the
 * least-recently-used store with its two limits, and the cache that joins them to a decoder. The
 * cache answers through a callback, which a helper turns into a blocking call. A counting decoder
 * stands in where the question is how often a file is decoded, and real image files are used where
 * scaling and orientation matter. The last test loads one cache from several threads and then
 * shuts it down.
 */
#include "LocalThumbnailCache.h"
#include "LruCostCache.h"

#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// Blocks until the callback has run, on whichever thread that is. The callback has to come exactly
// once: without it the wait wouldn't end, and a second set_value on the promise would throw. An
// answer given before thumbnail returns works too, as the promise keeps it.
std::optional<QImage> wait(LocalThumbnailCache& cache, const QString& path, QSizeF size) {
    std::promise<std::optional<QImage>> promise;
    cache.thumbnail(path, size, [&promise](std::optional<QImage> image) { promise.set_value(std::move(image)); });
    return promise.get_future().get();
}

// Hands out blank pictures of the asked size and counts the calls.
struct CountingDecoder {
    // Shared, because the decoder is copied into the cache while the test goes on reading the
    // count through its own copy.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    QSize size{0, 0};  // empty: a square of the asked size
    LocalThumbnailCache::Decoder decoder() const {
        // The fixed size is copied when the decoder is made, so a test must set it before calling
        // decoder(); the counter is shared and stays current.
        return [calls = calls, fixed = size](const QString& path, int pixels) -> std::optional<QImage> {
            // Counted before the check for broken files, so failed decodes show up in the number
            // as well.
            ++*calls;
            if (path.contains("broken")) return std::nullopt;
            QImage image(fixed.isEmpty() ? QSize(pixels, pixels) : fixed, QImage::Format_ARGB32);
            image.fill(Qt::red);
            return image;
        };
    }
};

// The transformation is stored beside the pixels, as a JPEG does with its orientation, and the
// pixels are written unturned. A reader that ignores it gets the picture lying on its side.
QString writeImage(const QTemporaryDir& dir, const QString& name, QSize size, QColor color,
                   QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    // A marker in the top-left corner tells orientation apart.
    for (int y = 0; y < size.height() / 4; ++y)
        for (int x = 0; x < size.width() / 4; ++x) image.setPixelColor(x, y, Qt::white);
    const QString path = dir.filePath(name);
    QImageWriter writer(path);
    writer.setTransformation(transformation);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return path;
}

}  // namespace

// The longer side is doubled, cut down to a whole number and kept within 1 to 512: 40 x 30 gives
// 80, 255.9 gives 511.8 and so 511, 0.4 gives 0.8 and so 1, and 300 gives 600 and so 512. A side
// that is zero, negative, infinite or not a number gives no size at all.
TEST(ThumbnailCache, PixelSizeForTheSizeOnScreen) {
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    struct Case {
        QSizeF target;
        std::optional<int> pixels;
    } const cases[] = {
        {{0, 0}, std::nullopt},    {{40, 0}, std::nullopt}, {{-1, 30}, std::nullopt}, {{inf, 30}, std::nullopt},
        {{40, nan}, std::nullopt}, {{40, 30}, 80},          {{30, 40}, 80},           {{300, 200}, 512},
        {{256, 1}, 512},           {{255.9, 1}, 511},       {{0.4, 0.3}, 1},          {{0.2, 0.1}, 1},
        {{1e9, 1e9}, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LocalThumbnailCache::pixelSize(c.target), c.pixels) << c.target.width() << " x " << c.target.height();
}

TEST(ThumbnailCache, LeastRecentlyUsedUnderCountAndCost) {
    constexpr qint64 max = LocalThumbnailCache::maximumCacheCost;
    {
        LruCostCache<int, int> cache(100, max);
        // A hundred entries of cost 10 fill the count exactly and use 1000 of the cost, far from
        // the budget, so the evictions that follow are due to the count alone.
        for (int key = 0; key < 100; ++key) cache.insert(key, key, 10);
        EXPECT_EQ(cache.count(), 100);
        cache.insert(100, 100, 10);
        EXPECT_FALSE(cache.contains(0)) << "the 101st evicts the least recently used";
        EXPECT_EQ(cache.count(), 100);
        // Key 1 would have been the next to go. Reading it moves it to the end, so the next insert
        // evicts key 2 instead.
        EXPECT_EQ(cache.value(1), 1);  // a read makes it the most recent
        cache.insert(101, 101, 10);
        EXPECT_TRUE(cache.contains(1));
        EXPECT_FALSE(cache.contains(2));
        EXPECT_EQ(cache.order().back(), 101);
        EXPECT_EQ(cache.totalCost(), 1000);
        // Storing a key again replaces its cost and counts as a use.
        cache.insert(3, 33, 500);
        // The old cost is taken off before the new one is added: 1000 - 10 + 500 = 1490.
        EXPECT_EQ(cache.totalCost(), 1490);
        EXPECT_EQ(cache.order().back(), 3);
        EXPECT_EQ(cache.value(3), 33);
    }
    {
        LruCostCache<int, int> cache(100, max);
        cache.insert(1, 1, 1000);
        cache.insert(2, 2, 2000);
        cache.insert(3, 3, max + 1);
        EXPECT_FALSE(cache.contains(3)) << "one byte over the budget is never held";
        EXPECT_EQ(cache.count(), 2) << "and evicts nothing";
        // To hold an entry that costs the whole budget, both earlier ones have to go, though the
        // count is far from its limit.
        cache.insert(4, 4, max);
        EXPECT_TRUE(cache.contains(4)) << "exactly the budget is held, alone";
        EXPECT_EQ(cache.count(), 1);
        EXPECT_EQ(cache.totalCost(), max);
        cache.insert(5, 5, 1);
        EXPECT_FALSE(cache.contains(4));
        EXPECT_EQ(cache.totalCost(), 1);
    }
    {
        // Costs add up to the budget before the count does.
        LruCostCache<int, int> cache(100, 100);
        // Three entries cost 90. The fourth would make 120, so key 0 goes, and the fifth pushes
        // out key 1 in the same way. Keys 2, 3 and 4 remain, the oldest at the front.
        for (int key = 0; key < 5; ++key) cache.insert(key, key, 30);
        EXPECT_EQ(cache.count(), 3);
        EXPECT_EQ(cache.totalCost(), 90);
        EXPECT_EQ(cache.order().front(), 2);
    }
}

TEST(ThumbnailCache, DecodesOncePerFileAndSize) {
    CountingDecoder counting;
    LocalThumbnailCache cache(counting.decoder());
    EXPECT_FALSE(wait(cache, "/any/a.jpg", QSizeF(0, 0)));
    EXPECT_FALSE(wait(cache, "/any/a.jpg", QSizeF(std::nan(""), 10)));
    EXPECT_EQ(*counting.calls, 0) << "an invalid size never touches the file";

    const auto first = wait(cache, "/any/a.jpg", QSizeF(40, 30));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->size(), QSize(80, 80));
    // 30 x 40 has the same longer side as 40 x 30, so both ask for 80 pixels and share one entry.
    EXPECT_TRUE(wait(cache, "/any/a.jpg", QSizeF(30, 40)));
    EXPECT_EQ(*counting.calls, 1) << "the same file at the same pixel size comes from memory";
    EXPECT_TRUE(wait(cache, "/any/a.jpg", QSizeF(100, 30)));
    EXPECT_EQ(*counting.calls, 2) << "another pixel size is another picture";
    EXPECT_EQ(cache.count(), 2);
    // The cost is the picture's bytes, 4 for each pixel: 25600 for the 80-pixel square and 160000
    // for the 200-pixel one.
    EXPECT_EQ(cache.totalCost(), 80 * 80 * 4 + 200 * 200 * 4);

    // Each of the two requests runs the decoder, so a file that appears or is completed later gets
    // another chance.
    EXPECT_FALSE(wait(cache, "/any/broken.jpg", QSizeF(40, 30)));
    EXPECT_FALSE(wait(cache, "/any/broken.jpg", QSizeF(40, 30)));
    EXPECT_EQ(*counting.calls, 4) << "failures are not remembered";
    EXPECT_EQ(cache.count(), 2);
}

TEST(ThumbnailCache, APictureTooLargeToHoldIsShownButNotHeld) {
    CountingDecoder counting;
    // Set before decoder() is called, as the size is copied there.
    counting.size = QSize(2048, 4097);  // 4 bytes a pixel: one row over 32 MiB
    LocalThumbnailCache cache(counting.decoder());
    const auto image = wait(cache, "/any/huge.png", QSizeF(100, 100));
    ASSERT_TRUE(image);
    EXPECT_GT(LocalThumbnailCache::cost(*image), LocalThumbnailCache::maximumCacheCost);
    EXPECT_TRUE(wait(cache, "/any/huge.png", QSizeF(100, 100)));
    // Nothing was kept, so the second request had to decode the picture again.
    EXPECT_EQ(*counting.calls, 2);
    EXPECT_EQ(cache.count(), 0);
}

TEST(ThumbnailCache, RealFilesDecodeSmallAndUpright) {
    QTemporaryDir dir;
    const QString wide = writeImage(dir, "wide.jpg", QSize(1600, 900), Qt::blue);
    const QString small = writeImage(dir, "small.png", QSize(40, 20), Qt::green);
    const QString turned =
        writeImage(dir, "turned.jpg", QSize(200, 100), Qt::red, QImageIOHandler::TransformationRotate90);
    const QString notAnImage = dir.filePath("notes.jpg");
    // Leaves an empty file with a picture's suffix, so the decoder finds a file but nothing in it
    // to read.
    QFile(notAnImage).open(QIODevice::WriteOnly);

    LocalThumbnailCache cache;
    // The longer side is fitted to the pixel size and the shape is kept: 1600 x 900 at 512 gives
    // 512 * 900 / 1600 = 288. A side doesn't shrink below one pixel, a small picture isn't
    // enlarged, and the turned one has its sides swapped.
    struct Case {
        QString path;
        QSizeF target;
        QSize decoded;  // empty: nothing
    } const cases[] = {
        {wide, {300, 200}, {512, 288}},
        {wide, {40, 30}, {80, 45}},
        {wide, {0.4, 0.3}, {1, 1}},
        {small, {300, 200}, {40, 20}},
        {turned, {300, 300}, {100, 200}},
        {notAnImage, {40, 30}, {}},
        {dir.filePath("missing.jpg"), {40, 30}, {}},
    };
    for (const Case& c : cases) {
        const auto image = wait(cache, c.path, c.target);
        ASSERT_EQ(image.has_value(), !c.decoded.isEmpty()) << c.path.toStdString();
        if (image) {
            EXPECT_EQ(image->size(), c.decoded) << c.path.toStdString();
        }
    }
    // Turned upright: the white corner marker of the stored picture is now top right.
    const auto upright = wait(cache, turned, QSizeF(300, 300));
    ASSERT_TRUE(upright);
    // The marker is 50 x 25 as stored and 25 x 50 once turned, so 3 pixels from the corner is well
    // inside it. White has a lightness of 255 and pure red 127, which leaves room for JPEG losses
    // around the limit of 200.
    EXPECT_GT(upright->pixelColor(upright->width() - 3, 3).lightness(), 200);
    EXPECT_LT(upright->pixelColor(3, 3).lightness(), 200);
}

TEST(ThumbnailCache, StressManyThreadsManyKeys) {
    CountingDecoder counting;
    LocalThumbnailCache cache(counting.decoder());
    constexpr int threads = 8, requests = 300, keys = 160;
    std::atomic<int> answered{0}, pictures{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&, t] {
            for (int i = 0; i < requests; ++i) {
                // 7 and 160 share no factor, so 160 steps in a row visit each key once, and every
                // thread's 300 requests cover all of them. The offset of 13 starts the threads at
                // different keys, so they meet on the same ones at different times.
                const int key = (i * 7 + t * 13) % keys;
                const QString path =
                    key % 17 == 0 ? QStringLiteral("/s/broken%1").arg(key) : QStringLiteral("/s/%1").arg(key);
                // The size depends on the key alone, so a key stands for one file at one pixel
                // size. The callbacks may run on several threads at once, which is why the
                // counters are atomic.
                cache.thumbnail(path, QSizeF(10 + key % 3, 10), [&](std::optional<QImage> image) {
                    if (image) ++pictures;
                    ++answered;
                });
            }
        });
    for (std::thread& worker : workers) worker.join();
    EXPECT_LE(cache.count(), LocalThumbnailCache::limit);
    EXPECT_LE(cache.totalCost(), LocalThumbnailCache::maximumCacheCost);
    // Joining the workers is the only wait, so this relies on each callback having run by the time
    // its request returned.
    EXPECT_EQ(answered, threads * requests);
    EXPECT_GT(pictures, 0);
    // Each key was asked for, and a first request can't come from memory, so there is at least one
    // decode per key. Evictions, failures and threads that meet on a key can add more.
    EXPECT_GE(*counting.calls, keys);
    cache.shutdown();
    std::atomic<bool> late{false};
    cache.thumbnail("/s/1", QSizeF(10, 10), [&late](std::optional<QImage> image) { late = !image.has_value(); });
    // Read with no waiting, so the callback has to run inside the call itself.
    EXPECT_TRUE(late) << "after a shutdown every request gets nothing at once";
}

/*
 * Tests the QML thumbnail from request to pixels: the item asks a provider for a file, has the
 * cache decode it and then shows it. The provider here holds each request until the test answers
 * it, which allows late, reversed and failed answers. An answer comes from another thread and
 * takes effect in the item some time later, so the tests wait for the visible result. The provider
 * and the cache are set for the whole item class, so the fixture installs them before a window
 * opens and removes them after it closes. Two short tests at the end cover the placeholder's
 * symbol and the provider made from a real store.
 */
#include "AppMotionObject.h"
#include "LocalThumbnailCache.h"
#include "MediaThumbnailPlaceholder.h"
#include "QmlTestSupport.h"
#include "TestSupport.h"
#include "ThumbnailItem.h"
#include "ThumbnailStore.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;

namespace {

// A thumbnail provider whose answers the test gives, from another thread, in
// any order.
class HeldThumbnailProvider {
public:
    struct Request {
        ThumbnailRequest request;
        std::function<void(std::optional<QString>)> done;
    };

    ThumbnailProvider provider() {
        // Keeps a pointer to this object, so the provider must be taken out of the item class
        // before the object goes.
        return [this](const ThumbnailRequest& request, std::function<void(std::optional<QString>)> done) {
            std::lock_guard lock(mutex_);
            requests_.push_back({request, std::move(done)});
        };
    }
    size_t count() {
        std::lock_guard lock(mutex_);
        return requests_.size();
    }
    // Returns a copy made under the lock, because a new request can make the vector move its
    // elements. An index not asked for yet throws, so tests wait for the count first.
    ThumbnailRequest request(size_t index) {
        std::lock_guard lock(mutex_);
        return requests_.at(index).request;
    }
    void answer(size_t index, std::optional<QString> file) {
        // The callback is moved out under the lock but called after it is released: one that led
        // to a new request would otherwise lock the same mutex again and hang. Being moved out, it
        // can be answered once.
        std::function<void(std::optional<QString>)> done;
        {
            std::lock_guard lock(mutex_);
            done = std::move(requests_.at(index).done);
        }
        // Runs the callback on a thread of its own, as a real provider might, and waits for it to
        // end. When this returns the callback is done, but the item may still need the event loop
        // to take the result in.
        std::thread([done = std::move(done), file = std::move(file)] { done(file); }).join();
    }

private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

class ThumbnailItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The item class keeps a pointer to this fixture's cache, which therefore has to be unset
        // before the fixture is destroyed.
        ThumbnailItem::setCache(&cache_);
        ThumbnailItem::setProvider(held_.provider());
        red_ = write("red.jpg", Qt::red);
        blue_ = write("blue.jpg", Qt::blue);
    }
    // The window closes first, so that no item is left to use the provider or the cache when they
    // are taken away. The motion override belongs to a shared object and would carry over into the
    // next test.
    void TearDown() override {
        qml_.close();
        ThumbnailItem::setProvider({});
        ThumbnailItem::setCache(nullptr);
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    }

    QString write(const char* name, QColor color) {
        // 16:9, like the 80 x 45 items below, so a picture fills its item and the centre shows
        // nothing but its colour.
        QImage image(1600, 900, QImage::Format_RGB32);
        image.fill(color);
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(QImageWriter(path).write(image));
        return path;
    }

    // The body has to name its thumbnail "thumbnail", as the item is looked up by that name. The
    // white window behind it makes a half-faded picture look paler than it is.
    QQuickItem* show(const char* body) {
        QQuickWindow* window = qml_.show(QByteArray("color: \"white\"\n") + body, QSize(200, 100));
        EXPECT_TRUE(window) << qml_.error();
        return qml_.item("thumbnail");
    }

    // Reads what was really drawn, including any fade in progress. The item's position in the
    // scene is used as a pixel position, which fits as long as a point is one pixel.
    QColor centre(QQuickItem* item) {
        const QImage picture = qml_.window()->grabWindow();
        const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        return picture.pixelColor(middle.toPoint());
    }

    QTemporaryDir dir_;
    QString red_, blue_;
    HeldThumbnailProvider held_;
    LocalThumbnailCache cache_;
    test::QmlTestWindow qml_;
};

}  // namespace

TEST_F(ThumbnailItemTest, ShowsThePictureAndKeepsTheOldOneUntilTheNewIsReady) {
    QQuickItem* thumbnail = show(R"(MediaThumbnail {
        objectName: "thumbnail"; width: 80; height: 45
        remoteURL: "https://i.example/a.jpg"; mediaPath: "/media/a.mp4"; duration: 61.5 })");
    ASSERT_TRUE(thumbnail);
    // The request doesn't have to come while the window is being shown, so it is waited for.
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 1; }));
    const ThumbnailRequest asked = held_.request(0);
    EXPECT_EQ(asked.remoteURL, "https://i.example/a.jpg");
    EXPECT_EQ(asked.mediaPath, "/media/a.mp4");
    EXPECT_EQ(asked.duration, 61.5);
    EXPECT_FALSE(thumbnail->property("hasImage").toBool());

    held_.answer(0, red_);
    auto* picture = thumbnail->findChild<QQuickItem*>("picture");
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail->property("hasImage").toBool(); }));
    // The longer side of 80 is doubled to 160, and 1600 x 900 fits that as 160 x 90.
    EXPECT_EQ(picture->property("imageSize").toSize(), QSize(160, 90)) << "two pixels a point";
    // The picture counts as there before its fade has ended, so the colour is read only at full
    // opacity.
    ASSERT_TRUE(test::waitUntil([&] { return picture->opacity() == 1; }));
    EXPECT_GT(centre(thumbnail).red(), 200);

    // A new link: the red picture stays while the blue one is fetched.
    thumbnail->setProperty("remoteURL", "https://i.example/b.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 2; }));
    // A pending request must not empty the item, or each change of link would flash the
    // placeholder.
    EXPECT_TRUE(thumbnail->property("hasImage").toBool());
    EXPECT_GT(centre(thumbnail).red(), 200);
    held_.answer(1, blue_);
    ASSERT_TRUE(test::waitUntil([&] { return centre(thumbnail).blue() > 200; }));

    // Neither the duration nor the size alone loads again.
    thumbnail->setProperty("duration", 10.0);
    thumbnail->setWidth(120);
    // A condition that is never met lets the event loop run for the whole time, so an unwanted
    // request would have the chance to arrive before the count is checked.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_EQ(held_.count(), 2u);
}

TEST_F(ThumbnailItemTest, ASupersededLoadIsIgnored) {
    QQuickItem* thumbnail = show(R"(MediaThumbnail {
        objectName: "thumbnail"; width: 80; height: 45; remoteURL: "https://i.example/c.jpg" })");
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 1; }));
    thumbnail->setProperty("remoteURL", "https://i.example/d.jpg");
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 2; }));
    // The second request is answered first, so the item already shows the right picture when the
    // outdated answer comes.
    held_.answer(1, blue_);
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail->property("hasImage").toBool(); }));
    // Faded in whole, so that what is drawn is the picture alone.
    auto* picture = thumbnail->findChild<QQuickItem*>("picture");
    ASSERT_TRUE(test::waitUntil([&] { return picture->opacity() == 1; }));
    held_.answer(0, red_);  // the first load ends last
    // Time for the red picture to be decoded and shown, if the item were to accept it.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_GT(centre(thumbnail).blue(), 200);
    // Blue alone wouldn't be enough, as white is high in blue as well. A low red rules out both
    // the red picture and the window behind.
    EXPECT_LT(centre(thumbnail).red(), 60);
}

TEST_F(ThumbnailItemTest, NoPictureShowsThePlaceholderAndReduceMotionDoesNotFade) {
    // Set before the window is shown, so that the first picture already appears under it.
    AppMotionObject::instance()->setReduceMotionOverride(true);
    QQuickItem* thumbnail = show(R"(MediaThumbnail {
        objectName: "thumbnail"; width: 80; height: 45; isAudio: true; mediaPath: "/media/song.m4a" })");
    ASSERT_TRUE(thumbnail);
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 1; }));
    held_.answer(0, red_);
    ASSERT_TRUE(test::waitUntil([&] { return thumbnail->property("hasImage").toBool(); }));
    auto* picture = thumbnail->findChild<QQuickItem*>("picture");
    // Read at once, with no wait for the opacity, so a fade that had just begun would fail here.
    EXPECT_EQ(picture->opacity(), 1) << "no fade with reduce motion";

    thumbnail->setProperty("mediaPath", "/media/other.m4a");
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 2; }));
    // An answer of nothing takes the old picture away, unlike a request still on its way, which
    // leaves it in place.
    held_.answer(1, std::nullopt);
    ASSERT_TRUE(test::waitUntil([&] { return !thumbnail->property("hasImage").toBool(); }));
    EXPECT_EQ(picture->opacity(), 0);
    EXPECT_EQ(picture->property("imageSize").toSize(), QSize());

    // A file that can't be decoded leaves the placeholder too.
    thumbnail->setProperty("mediaPath", "/media/third.m4a");
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 3; }));
    held_.answer(2, dir_.filePath("missing.jpg"));
    // hasImage was false already, so there is no change to wait for. The pause gives the failed
    // decode time to arrive before the check.
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_FALSE(thumbnail->property("hasImage").toBool());
}

TEST_F(ThumbnailItemTest, WaitsForItsSizeAndOutlivesNothing) {
    QQuickItem* thumbnail = show(R"(Item {
        MediaThumbnail { objectName: "thumbnail"; width: 0; height: 45; remoteURL: "https://i.example/e.jpg" } })");
    ASSERT_TRUE(thumbnail);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(30));
    EXPECT_EQ(held_.count(), 0u) << "no size yet: nothing to decode for";
    // Getting a real width is enough to start the load that was held back; no other property
    // changes.
    thumbnail->setWidth(80);
    ASSERT_TRUE(test::waitUntil([&] { return held_.count() == 1; }));
    // The held callback now belongs to an item that no longer exists. Answering it must do
    // nothing, and the test passes by getting through this and the events that follow without a
    // crash.
    qml_.close();  // the item goes before its answer comes
    held_.answer(0, red_);
    test::waitUntil([] { return false; }, std::chrono::milliseconds(50));
}

TEST(MediaThumbnailPlaceholder, SymbolAndItsSize) {
    EXPECT_EQ(MediaThumbnailPlaceholder::symbolFor(true), "waveform");
    EXPECT_EQ(MediaThumbnailPlaceholder::symbolFor(false), "play.rectangle.fill");
    // The size is 0.38 of the shorter side: 45 * 0.38 = 17.1 for the wide item and 30 * 0.38 =
    // 11.4 for the tall one.
    EXPECT_NEAR(MediaThumbnailPlaceholder::symbolSizeFor(QSizeF(80, 45)), 17.1, 1e-9);
    EXPECT_NEAR(MediaThumbnailPlaceholder::symbolSizeFor(QSizeF(30, 60)), 11.4, 1e-9);
}

TEST(ThumbnailItemProvider, AsksTheThumbnailStore) {
    QTemporaryDir dir;
    ThumbnailStore store(dir.path());
    const ThumbnailProvider provider = ThumbnailItem::storeProvider(store);
    std::promise<std::optional<QString>> answer;
    // Nothing to make a thumbnail from: the store answers, with nothing.
    provider(ThumbnailRequest{}, [&answer](std::optional<QString> file) { answer.set_value(file); });
    auto future = answer.get_future();
    // The store may answer from another thread, so there is a time limit: a missing answer fails
    // here instead of blocking in get().
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), std::nullopt);
}

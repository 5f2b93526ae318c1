// Many reads started, overtaken, cancelled and answered from worker threads in
// a random order: the model's invariants hold after every step, and the last
// read wins. Also run under ThreadSanitizer.

#include "PreviewHarness.h"

#include <QSet>

#include <gtest/gtest.h>

#include <random>

using namespace quorvel;

namespace {

using PreviewStress = test::PreviewHarness;

// Holds at any moment, also with reads under way. It returns void because ASSERT_TRUE, which
// guards the dereference of the link, can only be used in such a function.
void expectConsistent(const PreviewViewModel& m) {
    const QStringList& order = m.previewCacheOrder();
    EXPECT_LE(order.size(), PreviewViewModel::previewCacheLimit);
    // A set drops repeats: three links with one repeated would give 2 against 3.
    EXPECT_EQ(QSet<QString>(order.cbegin(), order.cend()).size(), order.size());
    for (const QString& link : order) EXPECT_TRUE(m.cachedMetadata(link).has_value()) << link.toStdString();
    if (m.preview()) {
        ASSERT_TRUE(m.previewURL().has_value());
        // A read's title here is its own link, so a difference means that an overtaken read's
        // result was shown under a newer link.
        EXPECT_EQ(m.preview()->title, *m.previewURL());
        EXPECT_FALSE(m.isFetchingPreview());
    }
    if (m.isFetchingPreview()) {
        EXPECT_TRUE(m.previewURL().has_value());
    }
}

}  // namespace

TEST_F(PreviewStress, OverlappingReadsLeaveOneConsistentState) {
    // A fixed seed repeats the same order of steps on each run; only the timing of the workers
    // varies.
    std::mt19937 random(20240611);
    // With just 30 links over 600 steps, links come back often, which exercises repeats in the
    // cache.
    const auto link = [&] { return QStringLiteral("https://video.example/v/%1").arg(random() % 30); };
    for (int step = 0; step < 600; ++step) {
        switch (random() % 7) {
            case 0:
            case 1:
                model->fetchPreview(link());
                break;
            case 2:
                model->cancelPreview();
                break;
            case 3:
                model->setPasteURL(link());  // a writer that does not cancel
                break;
            case 4:
                model->fetchPlaylist();
                break;
            default:
                // Draws 5 and 6 land here. Work queued for the main thread runs at this point, so
                // answers pile up between such steps and arrive after later calls.
                mainThread->runPending();
                break;
        }
        expectConsistent(*model);
        if (HasFailure()) return;
    }
    settle();
    expectConsistent(*model);
    EXPECT_FALSE(model->isFetchingPreview());
    EXPECT_FALSE(model->isFetchingPlaylist());
    // Overtaken and cancelled reads may end without a report, so runs are only an upper bound.
    EXPECT_LE(health.size(), runner->runCount());

    // Lies outside the thirty links above, so it can't be cached yet and needs a fresh read.
    const QString last = QStringLiteral("https://video.example/last");
    model->fetchPreview(last);
    model->fetchPlaylist();
    settle();
    ASSERT_TRUE(model->preview().has_value());
    EXPECT_EQ(model->preview()->title, last);
    EXPECT_EQ(model->playlistEntries().size(), 2);
    EXPECT_EQ(health.back(), true);
}

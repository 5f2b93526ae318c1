// Queue rows as people meet them in the main window (the real QML module
// offscreen, real mouse events, the jobs scripted): a row keeps its height
// through its statuses, and while the pointer rests over the list a row that
// finishes, fails or is retried moves nothing under it, so a click lands on
// the button it was aimed at; once the pointer leaves the list every row
// shows all it has. A download whose server went quiet says so.

#include "AppMotionObject.h"
#include "AppThemeObject.h"
#include "MainWindowFixture.h"
#include "QueueScreenModel.h"

#include <QtQuickTest/quicktest.h>
#include <QDir>
#include <QGuiApplication>
#include <QQuickItem>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

using Kind = DownloadStatus::Kind;

class QueueRowsWindow : public test::MainWindowFixture<> {
protected:
    QueueScreenModel* screen = nullptr;

    // The list's own animations (a new row fading in, the rows it pushes
    // sliding down) hold its layout while they run; the places are measured
    // without them unless a test turns them on.
    const QFont desktopFont = QGuiApplication::font();

    void SetUp() override { AppMotionObject::instance()->setReduceMotionOverride(true); }
    void TearDown() override {
        MainWindowFixture::TearDown();
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
        QGuiApplication::setFont(desktopFont);
    }

    bool open(const QList<DownloadItem>& queue) {
        files->saveItems(queue).get();
        if (!load(SidebarSelection::queue)) return false;
        window->resize(1100, 760);
        screen = window->findChild<QueueScreenModel*>(QStringLiteral("queueModel"));
        return screen && QQuickTest::qWaitForPolish(window);
    }
    QQuickItem* rowOf(const QUuid& id) const {
        const int row = screen->rows()->rowOf(id);
        return row < 0 ? nullptr : item(QStringLiteral("queueRow%1").arg(row));
    }
    QQuickItem* in(const QUuid& id, const QString& name) const {
        QQuickItem* row = rowOf(id);
        return row ? test::findItem(row, name) : nullptr;
    }
    static QRectF sceneRect(const QQuickItem* item) {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }
    static QPoint centreOf(const QQuickItem* item) { return sceneRect(item).center().toPoint(); }
    // The row's place once the window has laid out what changed.
    QRectF placeOf(const QUuid& id) {
        EXPECT_TRUE(QQuickTest::qWaitForPolish(window));
        QQuickItem* row = rowOf(id);
        return row ? sceneRect(row) : QRectF();
    }
    Kind kindOf(const QUuid& id) const {
        const DownloadItem* found = vm->engine()->item(id);
        return found ? found->status.kind : Kind::queued;
    }
    // The rows have faded in and stand one under the other, as the list lays
    // them out once its animations are over.
    bool settled(const QList<QUuid>& ids) {
        return test::waitUntil([&] {
            for (qsizetype i = 0; i < ids.size(); ++i) {
                QQuickItem* row = rowOf(ids[i]);
                if (!row || row->opacity() < 1) return false;
                if (i > 0 && placeOf(ids[i]).top() != placeOf(ids[i - 1]).bottom() + 2) return false;
            }
            return true;
        });
    }
    // The pointer over the item, resting there, the row's actions shown.
    bool rest(QQuickItem* target) {
        if (!target || !QQuickTest::qWaitForPolish(window)) return false;
        QTest::mouseMove(window, centreOf(target));
        return test::waitUntil([&] { return screen->pointerRow() >= 0; }) && QQuickTest::qWaitForPolish(window);
    }
    void leaveTheList() { QTest::mouseMove(window, QPoint(5, window->height() - 5)); }
    QString delivered(const QString& name) {
        const QString folder = temp.path() + QStringLiteral("/downloads");
        EXPECT_TRUE(QDir().mkpath(folder));
        const QString path = folder + u'/' + name;
        EXPECT_TRUE(test::writeFile(path, "video"));
        return path;
    }
};

}  // namespace

// A download above finishes and shows why it is not the quality asked for;
// the click aimed at Resume on the row below still resumes that row.
TEST_F(QueueRowsWindow, AFinishingRowAboveLeavesTheButtonUnderThePointerInPlace) {
    // A large desktop font: the texts of a row stand taller than its thumbnail.
    QFont large = desktopFont;
    large.setPointSizeF(15);
    QGuiApplication::setFont(large);
    DownloadItem paused = test::storedItem("Cooking basics", DownloadStatus::paused(0.42));
    ASSERT_TRUE(open({paused}));
    DownloadEngine::EnqueueRequest request;
    request.url = QStringLiteral("https://video.example/lake");
    request.options.quality = DownloadQuality::tenEighty();
    request.metadata = VideoMetadata{};
    request.metadata->title = QStringLiteral("Alpine lake");
    const QUuid lake = vm->engine()->enqueue(request);
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(lake) && rowOf(lake); }));
    ASSERT_EQ(screen->rows()->rowOf(lake), 0);
    ASSERT_TRUE(settled({lake, paused.id}));

    // A row keeps its height from queued to downloading (the bar above its
    // text) and paused.
    const qreal queuedHeight = placeOf(lake).height();
    jobs->send(JobEvents::StatusChanged{lake, DownloadStatus::downloading(0.5, 10 << 20, 405402.0, 12)});
    ASSERT_TRUE(in(lake, QStringLiteral("statusBar"))->isVisible());
    ASSERT_TRUE(in(lake, QStringLiteral("linkLine"))->isVisible());
    EXPECT_EQ(placeOf(lake).height(), queuedHeight) << "the bar has its room in every status";
    EXPECT_EQ(placeOf(paused.id).height(), queuedHeight);

    QQuickItem* resume = in(paused.id, QStringLiteral("primaryAction"));
    ASSERT_TRUE(resume);
    EXPECT_EQ(resume->property("text").toString(), "Resume");
    ASSERT_TRUE(rest(resume));
    ASSERT_EQ(screen->pointerRow(), 1);
    const QPoint pointer = centreOf(resume);
    const QRectF before = placeOf(paused.id);

    // Delivered at 720p of the 1080p asked for: the row has a caveat to show.
    JobEvents::Completed done{lake, delivered(QStringLiteral("lake.mp4"))};
    done.deliveredHeight = 720;
    jobs->send(done);
    jobs->finish(lake);
    ASSERT_TRUE(test::waitUntil([&] { return kindOf(lake) == Kind::completed; }));
    EXPECT_EQ(placeOf(paused.id), before) << "nothing under the pointer moved";
    EXPECT_TRUE(sceneRect(in(paused.id, QStringLiteral("primaryAction"))).contains(pointer));
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pointer);
    EXPECT_NE(kindOf(paused.id), Kind::paused) << "the click resumed the row it was aimed at";

    // Away from the list, the finished row takes the room its caveat needs.
    leaveTheList();
    ASSERT_TRUE(test::waitUntil([&] { return screen->pointerRow() < 0; }));
    QQuickItem* caveat = in(lake, QStringLiteral("explanation0"));
    ASSERT_TRUE(caveat && caveat->isVisible());
    EXPECT_EQ(test::textOf(caveat, QStringLiteral("explanationTitle")), "Delivered 720p, not 1080p.");
    const QRectF finished = placeOf(lake);
    EXPECT_GT(finished.height(), queuedHeight);
    EXPECT_TRUE(finished.contains(sceneRect(caveat))) << "the caveat is shown whole";
    EXPECT_FALSE(rowOf(lake)->clip());
    EXPECT_TRUE(settled({lake, paused.id})) << "the row below made room";
}

// Retry on a failed row with a long explanation: the row keeps its height
// while the pointer rests there, so the download below does not slide its
// Pause button under the pointer, and a second click does not pause it.
TEST_F(QueueRowsWindow, ARetriedRowKeepsItsHeightWhileThePointerRestsOnIt) {
    DownloadItem failed = test::storedItem(
        "Members-only stream",
        DownloadStatus::failed(QStringLiteral(
            "ERROR: [generic] Unable to download webpage: <urlopen error [Errno -2] Name or service not known> "
            "(caused by URLError(gaierror(-2, 'Name or service not known')))")));
    DownloadItem running = test::storedItem("Mountain timelapse", DownloadStatus::queued());
    ASSERT_TRUE(open({failed, running}));
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(running.id); }));
    jobs->send(JobEvents::StatusChanged{running.id, DownloadStatus::downloading(0.3, 10 << 20, 405402.0, 20)});
    ASSERT_EQ(screen->rows()->rowOf(failed.id), 0);
    ASSERT_TRUE(settled({failed.id, running.id}));
    ASSERT_TRUE(in(failed.id, QStringLiteral("explanation0"))->isVisible());

    QQuickItem* retry = in(failed.id, QStringLiteral("primaryAction"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->property("text").toString(), "Retry");
    ASSERT_TRUE(rest(retry));
    const QPoint pointer = centreOf(retry);
    const QRectF failedPlace = placeOf(failed.id);
    const QRectF runningPlace = placeOf(running.id);

    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pointer);
    ASSERT_NE(kindOf(failed.id), Kind::failed);
    EXPECT_FALSE(in(failed.id, QStringLiteral("detail"))->isVisible()) << "the explanation went";
    EXPECT_EQ(placeOf(failed.id), failedPlace) << "the row under the pointer kept its height";
    EXPECT_EQ(placeOf(running.id), runningPlace) << "the row below did not slide up";
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pointer);
    EXPECT_EQ(kindOf(running.id), Kind::downloading) << "the second click paused nothing below";

    // Off the list the retried row takes its own, smaller height.
    leaveTheList();
    ASSERT_TRUE(test::waitUntil([&] { return screen->pointerRow() < 0; }));
    EXPECT_LT(placeOf(failed.id).height(), failedPlace.height());
    EXPECT_TRUE(settled({failed.id, running.id})) << "the row below moved up";
}

// A failed row retried until it is done: it keeps its room only while the
// pointer rests on it; once the pointer has moved on, to the row below or past
// the last row, no blank band stays under "Done".
TEST_F(QueueRowsWindow, ARowDoneAfterARetryGivesItsRoomBackOnceThePointerHasLeftIt) {
    const auto failedItem = [](const char* title) {
        return test::storedItem(QString::fromLatin1(title),
                                DownloadStatus::failed(QStringLiteral(
                                    "ERROR: [generic] Unable to download webpage: <urlopen error [Errno -2] Name or "
                                    "service not known> (caused by URLError(gaierror(-2, 'Name or service not "
                                    "known')))")));
    };
    const DownloadItem first = failedItem("Members-only stream");
    const DownloadItem second = failedItem("Harbour at dusk");
    ASSERT_TRUE(open({first, second}));
    ASSERT_TRUE(settled({first.id, second.id}));
    qreal failedHeight = 0;

    const auto retryUntilDone = [&](const DownloadItem& item, const char* file) {
        QQuickItem* retry = in(item.id, QStringLiteral("primaryAction"));
        ASSERT_TRUE(rest(retry));
        failedHeight = placeOf(item.id).height();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centreOf(retry));
        ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(item.id); }));
        jobs->send(JobEvents::Completed{item.id, delivered(QString::fromLatin1(file))});
        jobs->finish(item.id);
        ASSERT_TRUE(test::waitUntil([&] { return kindOf(item.id) == Kind::completed; }));
        EXPECT_EQ(placeOf(item.id).height(), failedHeight) << "held while the pointer rests on it";
    };
    // Done, then the pointer on to the row below.
    retryUntilDone(first, "members.mp4");
    QTest::mouseMove(window, centreOf(in(second.id, QStringLiteral("rowTitle"))));
    ASSERT_TRUE(test::waitUntil([&] { return screen->pointerRow() == 1; }));
    ASSERT_TRUE(test::waitUntil([&] { return placeOf(first.id).height() < failedHeight; }))
        << "the pointer left it: the room goes back";
    EXPECT_FALSE(rowOf(first.id)->clip());

    // Done, then the pointer past the last row, still over the list.
    retryUntilDone(second, "harbour.mp4");
    const QRectF list = sceneRect(item(QStringLiteral("queueList")));
    const QPointF below(centreOf(rowOf(second.id)).x(), placeOf(second.id).bottom() + 20);
    ASSERT_TRUE(list.contains(below));
    QTest::mouseMove(window, below.toPoint());
    ASSERT_TRUE(test::waitUntil([&] { return screen->pointerRow() < 0; })) << "past the last row it is over none";
    EXPECT_EQ(placeOf(second.id).height(), placeOf(first.id).height()) << "no blank band under Done";
    EXPECT_TRUE(settled({first.id, second.id}));
}

// Each segment of the filter and its label stay where they are drawn whichever
// segment is chosen: a click moves the choice, never a label.
TEST_F(QueueRowsWindow, TheFiltersLabelsStayPutAsTheChoiceMoves) {
    ASSERT_TRUE(open({test::storedItem("Members-only stream", DownloadStatus::failed(QStringLiteral("x"))),
                      test::storedItem("Cooking basics", DownloadStatus::paused(0.42))}));
    // Where each label's text is drawn: its box and the run of its glyphs.
    const auto labels = [&] {
        QStringList drawn;
        const auto place = [](const QRectF& r) {
            return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
        };
        for (int index = 0; index < 4; ++index) {
            QQuickItem* segment = item(QStringLiteral("queueFilterSegment%1").arg(index));
            auto* label = segment->property("contentItem").value<QQuickItem*>();
            const qreal glyphs = label->property("contentWidth").toReal();
            drawn << place(sceneRect(segment))
                  << place(sceneRect(label).adjusted((label->width() - glyphs) / 2, 0, -(label->width() - glyphs) / 2,
                                                     0));
        }
        return drawn;
    };
    ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    const QStringList before = labels();
    for (const int index : {0, 1, 2, 3}) {
        ASSERT_TRUE(click(QStringLiteral("queueFilterSegment%1").arg(index)));
        ASSERT_EQ(screen->filterIndex(), index);
        EXPECT_EQ(labels(), before) << "chosen: segment " << index;
    }
}

// A row still fading in when a newer download pushes it down ends fully drawn,
// not faint where its fade was cut off.
TEST_F(QueueRowsWindow, ARowPushedAsideWhileItFadesInEndsFullyDrawn) {
    AppMotionObject::instance()->setReduceMotionOverride(false);
    ASSERT_TRUE(open({}));
    DownloadEngine::EnqueueRequest request;
    request.url = QStringLiteral("https://video.example/first");
    const QUuid first = vm->engine()->enqueue(request);
    ASSERT_TRUE(test::waitUntil([&] {
        QQuickItem* row = rowOf(first);
        return row && row->opacity() > 0 && row->opacity() < 1;
    })) << "fading in";
    request.url = QStringLiteral("https://video.example/second");
    const QUuid second = vm->engine()->enqueue(request);
    EXPECT_TRUE(settled({second, first}));
}

// The server goes quiet: the row stops showing the speed and time left it
// last had and says it waits; the next report brings them back at once.
TEST_F(QueueRowsWindow, ADownloadWhoseServerWentQuietSaysItWaits) {
    ASSERT_TRUE(open({}));
    screen->rows()->setStallInterval(std::chrono::milliseconds(20));
    DownloadEngine::EnqueueRequest request;
    request.url = QStringLiteral("https://video.example/talk");
    const QUuid talk = vm->engine()->enqueue(request);
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(talk) && rowOf(talk); }));
    const auto part = [&](int index) {
        QQuickItem* text = in(talk, QStringLiteral("statusPart%1").arg(index));
        return text && text->isVisible() ? text->property("text").toString() : QString();
    };

    jobs->send(JobEvents::StatusChanged{talk, DownloadStatus::downloading(0.42, 10 << 20, 405402.0, 10)});
    EXPECT_EQ(part(0), "42% · 4.2 MB of 10 MB · 395.9 KB/s · ETA 10s");
    ASSERT_TRUE(test::waitUntil([&] { return !part(1).isEmpty(); }));
    EXPECT_EQ(part(0), "42% · 4.2 MB of 10 MB");
    EXPECT_EQ(part(1), "· Waiting for the server…");
    EXPECT_EQ(in(talk, QStringLiteral("statusPart1"))->property("color").value<QColor>().rgb(),
              AppThemeObject::instance()->color(ThemeColor::warningText).rgb());

    jobs->send(JobEvents::StatusChanged{talk, DownloadStatus::downloading(0.43, 10 << 20, 405402.0, 9)});
    EXPECT_TRUE(part(0).contains(QStringLiteral("KB/s"))) << part(0).toStdString();
    EXPECT_EQ(part(1), "");
}

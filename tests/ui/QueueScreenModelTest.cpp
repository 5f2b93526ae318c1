// The Queue screen's model over the app-wide view model on the real file store,
// with a queue stored in every state: filters and counts, arrow keys, deleting
// by position on screen, the clearing actions, the row actions (engine, link,
// files) and the view state that starts afresh.

#include "QueueScreenModel.h"

#include "FakeLauncher.h"
#include "QueueRowHeight.h"
#include "QueueRowValues.h"
#include "RecordingClipboard.h"
#include "ScreenModelFixture.h"
#include "TestSupport.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

DownloadItem kept(const QString& name, DownloadStatus status, std::optional<QString> file = std::nullopt) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/") + name;
    item.title = name;
    item.status = std::move(status);
    item.filePath = std::move(file);
    return item;
}

// A test calls make() before any other helper, since they dereference screen or vm and make()
// fills both in. Comparing rowTitles() or queueTitles() afterwards tells what the filter lists
// from what the engine still holds.
class QueueScreen : public test::ScreenModelFixture {
protected:
    std::shared_ptr<test::RecordingClipboard> clipboard = std::make_shared<test::RecordingClipboard>();
    std::shared_ptr<test::FakeLauncher> launcher = std::make_shared<test::FakeLauncher>();
    std::unique_ptr<QueueScreenModel> screen;

    // The screen holds a bare pointer to the view model, handed over by setVm(), so it is
    // destroyed before the base fixture takes its own things down.
    void TearDown() override {
        screen.reset();
        ScreenModelFixture::TearDown();
    }

    // The screen over a view model whose stored queue is `queue` (newest first).
    QueueScreenModel& make(const QList<DownloadItem>& queue) {
        // get() waits until the save is through; the view model is built after it so that it
        // starts from this queue and not from an empty or half-written store.
        files->saveItems(queue).get();
        makeViewModel();
        // Background tasks really run through BackgroundWork, so the outcome of opening a file
        // arrives later: tests wait for it with pump() instead of checking straight after the
        // call.
        screen = std::make_unique<QueueScreenModel>(QueueScreenModel::Desktop{
            clipboard, launcher, executor, [](std::function<void()> task) { BackgroundWork::start(std::move(task)); }});
        screen->setVm(vm.get());
        return *screen;
    }
    // Reads the titles through the list model's role, in row order, so the result follows the
    // current filter.
    QStringList rowTitles() const {
        QStringList titles;
        for (int row = 0; row < screen->rows()->rowCount(); ++row)
            titles << screen->rows()->data(screen->rows()->index(row), QueueListModel::TitleRole).toString();
        return titles;
    }
    // Asks the engine itself, so items hidden by the filter are included and a deletion of the
    // wrong item shows up.
    QStringList queueTitles() const {
        QStringList titles;
        for (const DownloadItem& item : vm->engine()->items()) titles << item.displayTitle();
        return titles;
    }
    // Looks the id up in the engine and not among the rows, so a focused item that the filter
    // hides still gives its title. No focus, or an item that is gone, gives an empty string.
    QString focused() const {
        const DownloadItem* item = screen->focusedItemID() ? vm->engine()->item(*screen->focusedItemID()) : nullptr;
        return item ? item->displayTitle() : QString();
    }
};

}  // namespace

TEST_F(QueueScreen, FiltersCountsAndEmptyStates) {
    // None of the three is completed, so the Completed filter comes up empty while the queue is
    // not: the case filteredEmpty() stands for.
    QueueScreenModel& s = make({kept("f1", DownloadStatus::failed("x")), kept("f2", DownloadStatus::failed("y")),
                                kept("t", DownloadStatus::trimFailed("z"))});
    EXPECT_TRUE(s.hasItems());
    EXPECT_EQ(s.filter(), QueueFilter::all);
    EXPECT_EQ(s.countSummary(), "3 items");
    EXPECT_FALSE(s.hasCompletedItems()) << "failed and trim-failed items are not completed";

    // Created after make(), so the signals of setting up are not counted. The check below asks for
    // at least one signal and does not fix how many a filter change sends.
    QSignalSpy contents(&s, &QueueScreenModel::contentsChanged);
    s.setFilterIndex(2);  // Completed
    EXPECT_EQ(s.filter(), QueueFilter::completed);
    EXPECT_GE(contents.count(), 1);
    EXPECT_EQ(s.countSummary(), "0 of 3 items");
    EXPECT_TRUE(s.filteredEmpty());
    EXPECT_EQ(s.emptyMessage(), "Nothing has finished downloading yet.");
    // Index 3 is All, the last of the labels Active, Failed, Completed, All counted from 0.
    s.showAll();
    EXPECT_EQ(s.filterIndex(), 3);
    EXPECT_EQ(rowTitles(), (QStringList{"f1", "f2", "t"}));
    EXPECT_FALSE(s.filteredEmpty());
    EXPECT_EQ(QueueScreenModel::filterLabels(), (QStringList{"Active", "Failed", "Completed", "All"}));

    // The empty queue: Start New Download opens the New Download form.
    vm->setSelection(SidebarSelection::queue);
    s.confirmClearAll();
    EXPECT_FALSE(s.hasItems());
    // With no items left there is nothing for a filter to hide, so this is false and the general
    // empty state applies instead.
    EXPECT_FALSE(s.filteredEmpty());
    s.startNewDownload();
    EXPECT_EQ(vm->selection(), SidebarSelection::newDownload);
}

TEST_F(QueueScreen, ArrowKeysWrapAndFollowWhatIsListed) {
    QueueScreenModel& s = make({kept("a", DownloadStatus::paused(0.2)), kept("b", DownloadStatus::failed("x")),
                                kept("c", DownloadStatus::paused(0.4))});
    // The argument is a step: 1 goes down, -1 goes up. From row 0 of three, -1 lands on row 2, and
    // 1 from there returns to row 0.
    s.focusNeighbour(1);
    EXPECT_EQ(focused(), "a") << "down without a focus takes the first row";
    s.focusNeighbour(-1);
    EXPECT_EQ(focused(), "c") << "up on the first row wraps to the last";
    s.focusNeighbour(1);
    EXPECT_EQ(focused(), "a") << "down on the last row wraps to the first";
    s.focusNeighbour(0);
    // From row 0 a step of 2 would reach "c" if it were added like the others; the focus staying
    // on "a" shows that it is ignored.
    s.focusNeighbour(2);
    EXPECT_EQ(focused(), "a") << "left and right change nothing";
    EXPECT_EQ(s.focusedRow(), 0);

    // The filter hides the focused row: it keeps its id, and the next arrow starts over.
    s.setFilter(QueueFilter::failed);
    // Only "b" is listed now, so the focused "a" has no row, though its id is still set.
    EXPECT_EQ(s.focusedRow(), -1);
    EXPECT_EQ(focused(), "a");
    s.focusNeighbour(-1);
    EXPECT_EQ(focused(), "b");
    s.focusNeighbour(1);
    EXPECT_EQ(focused(), "b") << "one row keeps the focus";
}

TEST_F(QueueScreen, DeletingRowsMeansTheRowsOnScreenAndKeyboardActionsReachTheEngine) {
    QueueScreenModel& s = make({kept("new", DownloadStatus::paused(0.3)), kept("f1", DownloadStatus::failed("x")),
                                kept("done", DownloadStatus::completed()), kept("f2", DownloadStatus::trimFailed("y")),
                                kept("held", DownloadStatus::paused(0.5))});
    s.setFilter(QueueFilter::failed);
    // Under this filter row 0 is "f1", which stands at position 1 in the queue; taken as a queue
    // position, 0 would remove "new". 7 and -1 name no row and are passed over.
    s.deleteRows({0, 7, -1});
    EXPECT_EQ(queueTitles(), (QStringList{"new", "done", "f2", "held"})) << "the first failed row, not the newest item";

    // Return on a paused row resumes it; Delete removes the focused row.
    s.setFilter(QueueFilter::all);
    s.setFocusedItemID(vm->engine()->items().last().id);
    ASSERT_EQ(focused(), "held");
    // Resuming keeps the focus on "held", which is why deleteFocused() below removes that same
    // item although its status has changed.
    s.runFocusedPrimary();
    EXPECT_EQ(vm->engine()->items().last().status.kind, DownloadStatus::Kind::queued);
    s.deleteFocused();
    EXPECT_EQ(queueTitles(), (QStringList{"new", "done", "f2"}));

    // The rows are "new", "done" and "f2". Positions 2 and 0 go, and naming 2 twice removes
    // nothing further, so "done" stays.
    s.deleteRows({2, 0, 2});
    EXPECT_EQ(queueTitles(), QStringList{"done"});
}

TEST_F(QueueScreen, ClearAllAsksWithTheWholeQueueAndClearCompletedKeepsFailures) {
    QueueScreenModel& s = make({kept("p", DownloadStatus::paused(0.3)), kept("d1", DownloadStatus::completed()),
                                kept("f", DownloadStatus::failed("x")), kept("d2", DownloadStatus::completed())});
    s.setFilter(QueueFilter::active);
    EXPECT_TRUE(s.hasCompletedItems()) << "whatever the filter shows";
    s.requestClearAll();
    EXPECT_TRUE(s.showingClearConfirm());
    EXPECT_EQ(s.clearConfirmMessage(), "This permanently removes 4 item(s), including any downloads in progress.")
        << "every item counts, not only the listed one";
    // Cancelling withdraws the question and leaves the four items alone; removal waits for
    // confirmClearAll().
    s.cancelClearAll();
    EXPECT_FALSE(s.showingClearConfirm());
    EXPECT_EQ(vm->engine()->items().size(), 4);

    // The Active filter is still on, so "d1" and "d2" are removed although neither is listed at
    // this moment.
    s.clearCompleted();
    EXPECT_EQ(queueTitles(), (QStringList{"p", "f"}));
    EXPECT_FALSE(s.hasCompletedItems());
    s.requestClearAll();
    s.confirmClearAll();
    EXPECT_FALSE(s.showingClearConfirm());
    EXPECT_TRUE(vm->engine()->items().isEmpty());
    EXPECT_FALSE(s.hasItems());
}

TEST_F(QueueScreen, RowActionsCopyTheLinkAndOpenFilesWithAnAlertWhenThatFails) {
    const QString file = temp.path() + QStringLiteral("/Clip.mp4");
    ASSERT_TRUE(test::writeFile(file, "video"));
    // Three cases in row order: a file that exists, a completed item whose recorded path is empty,
    // and a paused item with no path.
    QueueScreenModel& s =
        make({kept("Clip", DownloadStatus::completed(), file), kept("Ghost", DownloadStatus::completed(), QString()),
              kept("Waiting", DownloadStatus::paused(0.1))});
    // Taken once while the three rows are there: after the removal further down, ids[2] still
    // names the missing item, which the last lookups rely on.
    const QList<QUuid> ids = s.rows()->ids();

    // This overload takes the id as text and the action as a number; the calls below use the typed
    // one.
    s.perform(ids[2].toString(), int(QueueAction::copyLink));
    EXPECT_EQ(clipboard->texts, QStringList{"https://video.example/Waiting"});

    s.perform(ids[0], QueueAction::open);
    s.perform(ids[0], QueueAction::reveal);
    // Opening and revealing finish in the background, so both are awaited before the launcher's
    // records are read.
    ASSERT_TRUE(pump([&] { return launcher->opened().size() == 1 && launcher->revealed().size() == 1; }));
    EXPECT_EQ(launcher->opened().front().toLocalFile(), file);
    EXPECT_FALSE(s.mediaActions()->hasNotice());

    // The recorded path is empty: the buttons are there and the alert explains.
    s.openIfPlayable(ids[1].toString());
    ASSERT_TRUE(pump([&] { return s.mediaActions()->hasNotice(); }));
    EXPECT_EQ(s.mediaActions()->notice()->message, "This download has no file on disk yet.");
    EXPECT_EQ(MediaActionPresenter::alertTitle(), "Couldn\u2019t Complete Action");
    s.mediaActions()->dismiss();

    // A paused item has nothing to open; the menu matches its status.
    s.openIfPlayable(ids[2].toString());
    ASSERT_TRUE(s.prepareMenu(ids[2].toString()));
    // The id went in with braces and comes back without them, so the comparison has to use the
    // brace-less form.
    EXPECT_EQ(s.menuItemID(), ids[2].toString(QUuid::WithoutBraces));
    EXPECT_EQ(s.menu()->texts(), (QStringList{"Resume Download", "Copy Link", "Remove from Queue"}));
    s.perform(ids[2], QueueAction::resume);
    EXPECT_EQ(vm->engine()->item(ids[2])->status.kind, DownloadStatus::Kind::queued);
    s.perform(ids[2], QueueAction::remove);
    EXPECT_EQ(vm->engine()->item(ids[2]), nullptr);
    EXPECT_FALSE(s.prepareMenu(ids[2].toString())) << "gone";
    // The single entry is "Clip": neither the empty path of "Ghost" nor the paused "Waiting"
    // reached the launcher through openIfPlayable().
    EXPECT_EQ(launcher->opened().size(), 1) << "nothing more was opened";
    EXPECT_TRUE(QFile::exists(file)) << "no action deletes a file";
}

// Items a monitored channel queued: the engine lists their links with data of
// its own appended. The rows show and copy the link without it; the engine is
// still given the whole link.
TEST_F(QueueScreen, ALinkTheEngineListedShowsAndCopiesWithoutTheEnginesData) {
    const QString page = QStringLiteral("http://127.0.0.1:8080/page7.html");
    // The page link followed by the marker and data the engine appends as a fragment; what people
    // see is the part before the marker.
    const QString listed = page + QStringLiteral("#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22page7%22%7D");
    DownloadItem untitled = kept("untitled", DownloadStatus::queued());
    untitled.url = listed;
    untitled.title.reset();
    DownloadItem titled = kept("Page seven", DownloadStatus::paused(0.3));
    titled.url = listed;
    QueueScreenModel& s = make({untitled, titled});
    QueueListModel& rows = *s.rows();
    const auto role = [&](int row, int role) { return rows.data(rows.index(row), role).toString(); };

    EXPECT_EQ(role(0, QueueListModel::TitleRole), page) << "the link stands for the missing title";
    // The title already shows the link in this row, so the line for it stays empty; the titled row
    // below has it.
    EXPECT_EQ(role(0, QueueListModel::LinkLineRole), "");
    EXPECT_EQ(role(1, QueueListModel::LinkLineRole), page);
    for (int row = 0; row < 2; ++row) {
        // The button's accessible name is text people meet too, so it is checked in both rows,
        // with and without a title of its own.
        const auto actions = rows.data(rows.index(row), QueueListModel::ActionsRole).value<QueueActionsValue>();
        EXPECT_FALSE(actions.remove().accessibleName().contains(QStringLiteral("smuggle")))
            << actions.remove().accessibleName().toStdString();
    }
    s.perform(untitled.id, QueueAction::copyLink);
    EXPECT_EQ(clipboard->texts, QStringList{page});

    // The paused item is left waiting, so the queued one is what gets a job to start. Its request
    // must carry the full link, as the stored item does.
    vm->engine()->resumePendingWork();
    ASSERT_TRUE(pump([&] { return !jobs->starts.empty(); }));
    EXPECT_EQ(jobs->starts.front().request.url, listed);
    EXPECT_EQ(vm->engine()->item(untitled.id)->url, listed);
}

// While the pointer rests over the list, a row whose content changes keeps
// its height above the pointer's row and does not shrink at it; it takes its
// own height again as soon as the pointer moves to another row or leaves.
// Changes that are not the row's content (its layout settling) are never held.
TEST(QueueRowHeights, HeldOnlyWhereAChangeWouldMoveWhatIsUnderThePointer) {
    // The steps run in order on one object, each starting from the height the one before left.
    // "natural" is what the content asks for, "height" what the row takes; "clipped" is true where
    // the first exceeds the second, as with 90 in a row held at 60.
    struct Step {
        const char* what;
        int pointerRow;
        bool contentChanges;
        qreal natural;
        qreal height;
        bool clipped;
    } steps[] = {
        {"at rest", -1, false, 60, 60, false},
        {"the pointer rests below: what it shows grows", 2, true, 90, 60, true},
        {"the pointer onto the row: it may grow", 1, false, 90, 90, false},
        {"what it shows shrinks under the pointer", 1, true, 60, 90, false},
        {"the pointer on to the row below: the room goes back", 2, false, 60, 60, false},
        {"what it shows grows while the pointer rests below", 2, true, 80, 60, true},
        {"the pointer above the row: its own height", 0, false, 80, 80, false},
        {"the pointer below again: its layout settles", 2, false, 70, 70, false},
        {"the pointer leaves", -1, true, 50, 50, false},
    };
    QueueRowHeight height;
    // The row under test is 1, so in the table pointer row 0 is above it, 2 below it and -1
    // nowhere on the list.
    height.setRow(1);
    for (const Step& step : steps) {
        height.setPointerRow(step.pointerRow);
        // The change is announced before the new natural height arrives, because a height that
        // comes unannounced is taken at once: in the eighth step 80 becomes 70 although the
        // pointer rests below.
        if (step.contentChanges) height.contentChanging();
        height.setNatural(step.natural);
        EXPECT_EQ(height.height(), step.height) << step.what;
        EXPECT_EQ(height.clipped(), step.clipped) << step.what;
    }
}

TEST_F(QueueScreen, ThePointersRowAndTheRowsWhoseExplanationsChange) {
    QueueScreenModel& s = make({kept("a", DownloadStatus::failed("x")), kept("b", DownloadStatus::paused(0.2))});
    // The first argument says whether the pointer is over the list. Of the two rows after it, -1
    // in the first alone keeps the row it was on, while -1 in the second leaves it on none.
    s.pointerAt(true, 1, 1);
    EXPECT_EQ(s.pointerRow(), 1);
    s.pointerAt(true, -1, 1);
    EXPECT_EQ(s.pointerRow(), 1) << "between rows it stays on the last";
    s.pointerAt(true, -1, -1);
    EXPECT_EQ(s.pointerRow(), -1) << "past the last row it is over none";
    s.pointerAt(true, 1, 1);
    // The list has rows 0 and 1, so 2 is a row that is no longer there.
    s.pointerAt(true, 2, -1);
    EXPECT_EQ(s.pointerRow(), -1) << "nor on a row the list no longer has";
    s.pointerAt(true, 0, 0);
    // Outside the list the pointer is on no row, even though both row arguments still name a valid
    // one.
    s.pointerAt(false, 0, 0);
    EXPECT_EQ(s.pointerRow(), -1);

    QSignalSpy changing(&s, &QueueScreenModel::rowContentChanging);
    const QUuid a = s.rows()->idAt(0);
    vm->engine()->retry(a);
    ASSERT_TRUE(pump([&] { return changing.count() > 0; })) << "the failure explanation goes";
    EXPECT_EQ(changing.first().first().toString(), a.toString(QUuid::WithoutBraces));
    // Emptied so that the count at the end covers "b" alone.
    changing.clear();
    const QUuid b = s.rows()->idAt(1);
    vm->engine()->resume(b);
    // Waits until the status has really changed; a count of zero before that would prove nothing.
    ASSERT_TRUE(pump([&] { return vm->engine()->item(b)->status.kind != DownloadStatus::Kind::paused; }));
    EXPECT_EQ(changing.count(), 0) << "a row without explanations keeps its height";
}

TEST_F(QueueScreen, LeavingTheScreenStartsItsStateAfresh) {
    QueueScreenModel& s = make({kept("a", DownloadStatus::failed("x")), kept("b", DownloadStatus::paused(0.1))});
    s.setFilter(QueueFilter::failed);
    // "a" is the one row listed under Failed, so it takes the focus; with the filter and the open
    // question, three pieces of view state are now set.
    s.focusNeighbour(1);
    s.requestClearAll();
    s.setActive(false);
    EXPECT_EQ(s.filter(), QueueFilter::all);
    EXPECT_FALSE(s.focusedItemID().has_value());
    EXPECT_FALSE(s.showingClearConfirm());
    // The open question was dropped, not answered: leaving the screen resets the view and keeps
    // the queue.
    EXPECT_EQ(vm->engine()->items().size(), 2);
}

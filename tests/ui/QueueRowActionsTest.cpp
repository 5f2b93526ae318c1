// The buttons, context menu and double click of a queue row, status by status.

#include "QueueRowActions.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

using A = QueueAction;

// A button as the table writes it: its text (or symbol), tint, help and
// accessible name, enabled or not, and what it does.
struct Button {
    // Holds the text when the button has one and the symbol otherwise, so one struct serves both
    // the worded buttons of the row and the glyphs of the tray.
    QString label;
    ThemeColor tint;
    QString help;
    QString accessibleName;
    bool enabled;
    A action;
};

// Flattens a descriptor into the form the tables use. The text wins over the symbol, so a symbol
// next to a text is not compared. With both empty the label is empty too, which is what the tray's
// pausing control expects.
Button shown(const QueueActionDescriptor& d) {
    return {d.text.isEmpty() ? d.symbol : d.text, d.tint, d.help, d.accessibleName, d.enabled, d.action};
}

// EXPECT rather than ASSERT lets one run report every field that differs. The label is streamed
// along because a mismatch in tint or help alone would not tell which button it belongs to.
void expectSame(const Button& a, const Button& b) {
    EXPECT_EQ(a.label, b.label);
    EXPECT_EQ(a.tint, b.tint) << a.label.toStdString();
    EXPECT_EQ(a.help, b.help) << a.label.toStdString();
    EXPECT_EQ(a.accessibleName, b.accessibleName) << a.label.toStdString();
    EXPECT_EQ(a.enabled, b.enabled) << a.label.toStdString();
    EXPECT_EQ(a.action, b.action) << a.label.toStdString();
}

// The menu as its texts, dividers as "—".
QStringList menuOf(const DownloadItem& item) {
    QStringList lines;
    // A divider's entry is not read, only its flag, so the dash stands for it whatever the entry
    // holds.
    for (const QueueMenuEntry& e : QueueRowActions::menu(item))
        lines << (e.separator ? QStringLiteral("—") : e.entry.text);
    return lines;
}

// No file and an empty path are different inputs: std::nullopt leaves the item without a path,
// while QString() gives it one that is present but empty. The completed cases rely on that
// difference, since the second still gets Open and Show.
DownloadItem rowItem(DownloadStatus status, std::optional<QString> file = std::nullopt) {
    DownloadItem item;
    item.url = QStringLiteral("https://video.example/watch?v=7");
    item.title = QStringLiteral("Clip");
    item.status = std::move(status);
    item.filePath = std::move(file);
    return item;
}

}  // namespace

TEST(QueueRowActionsTable, ButtonsMenuAndDoubleClickForEveryStatus) {
    using C = ThemeColor;
    const QString file = QStringLiteral("/home/me/Videos/Clip.mp4");
    const Button pause{"Pause", C::warning, {}, "Pause download for Clip", true, A::pause};
    const Button retry{"Retry", C::accent, {}, "Retry download for Clip", true, A::retry};
    const Button downloadAgain{"Download Again",
                               C::secondary,
                               "Discard cached video and download fresh from URL",
                               "Download again from beginning for Clip",
                               true,
                               A::restartDownload};
    // The tail that every menu in this table ends with. Cases put their own entries in front, so
    // "Pause Download|" plus this reads as four entries: pause, copy, a divider, remove.
    const QString copyAndRemove = QStringLiteral("Copy Link|—|Remove from Queue");

    struct Case {
        const char* name;
        DownloadItem item;
        // Empty when the row has no main button, as for a queued item or a completed one without a
        // file.
        std::optional<Button> primary;
        // Compared index by index, so the order of the buttons is part of the expectation.
        QList<Button> secondary;
        // Selects which wording the delete button must carry. It is true while work is under way,
        // but already false for pausing, where the button speaks of plain removal and not of
        // cancelling.
        bool running;
        QString menu;
        // True only where a file path is present: completed, even with an empty path, and a failed
        // trim that kept its download.
        bool opens;
    };
    // The buttons and the menu follow separate rules, so a change to one must not be copied
    // blindly to the other. Fetching, fallback and trimming have a pause button but no pause
    // entry, while downloading, merging and converting have both. A failed trim without a file
    // keeps its Retry Trim and Download Again buttons, yet its menu shrinks to copy and remove.
    const Case cases[] = {
        {"queued", rowItem(DownloadStatus::queued()), std::nullopt, {}, false, copyAndRemove, false},
        {"fetching", rowItem(DownloadStatus::fetchingMetadata()), pause, {}, true, copyAndRemove, false},
        {"downloading",
         rowItem(DownloadStatus::downloading(0.3)),
         pause,
         {},
         true,
         "Pause Download|" + copyAndRemove,
         false},
        {"fallback", rowItem(DownloadStatus::retryingFallback("again")), pause, {}, true, copyAndRemove, false},
        {"pausing",
         rowItem(DownloadStatus::pausing(0.3)),
         Button{"Pausing\u2026", C::secondary, {}, "Pausing in progress for Clip", false, A::pause},
         {},
         false,
         copyAndRemove,
         false},
        {"paused",
         rowItem(DownloadStatus::paused(0.3)),
         Button{"Resume", C::accent, {}, "Resume download for Clip", true, A::resume},
         {Button{"Retry", C::warning, {}, "Retry download for Clip", true, A::retry}},
         false,
         "Resume Download|" + copyAndRemove,
         false},
        {"trimming", rowItem(DownloadStatus::trimming()), pause, {}, true, copyAndRemove, false},
        {"merging", rowItem(DownloadStatus::merging()), pause, {}, true, "Pause Download|" + copyAndRemove, false},
        {"converting",
         rowItem(DownloadStatus::converting(0.5)),
         pause,
         {},
         true,
         "Pause Download|" + copyAndRemove,
         false},
        {"completed with a file",
         rowItem(DownloadStatus::completed(), file),
         Button{"Open", C::accent, "Play video in default player", "Open Clip in default player", true, A::open},
         {Button{"Show", C::secondary, "Show file in the file manager", "Show Clip in File Manager", true, A::reveal}},
         false,
         "Open Video|Show in File Manager|—|" + copyAndRemove,
         true},
        {"completed with an empty path",
         rowItem(DownloadStatus::completed(), QString()),
         Button{"Open", C::accent, "Play video in default player", "Open Clip in default player", true, A::open},
         {Button{"Show", C::secondary, "Show file in the file manager", "Show Clip in File Manager", true, A::reveal}},
         false,
         "Open Video|Show in File Manager|—|" + copyAndRemove,
         true},
        {"completed without a file",
         rowItem(DownloadStatus::completed()),
         std::nullopt,
         {},
         false,
         copyAndRemove,
         false},
        {"failed", rowItem(DownloadStatus::failed("gone")), retry, {}, false, "Retry Download|" + copyAndRemove, false},
        {"trim failed with its file",
         rowItem(DownloadStatus::trimFailed("cut"), file),
         Button{"Retry Trim", C::accent, "Retry trimming the download you already have", "Retry trimming for Clip",
                true, A::retry},
         {Button{"Show", C::secondary, "Show the untrimmed download in the file manager", "Show Clip in File Manager",
                 true, A::reveal},
          downloadAgain},
         false,
         "Retry Trim|Restart Download from Beginning|—|Open Untrimmed Video|Show in File Manager|—|" + copyAndRemove,
         true},
        {"trim failed without a file",
         rowItem(DownloadStatus::trimFailed("cut")),
         Button{"Retry Trim", C::accent, "Retry trimming the download you already have", "Retry trimming for Clip",
                true, A::retry},
         {downloadAgain},
         false,
         copyAndRemove,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QueueActionDescriptor> primary = QueueRowActions::primary(c.item);
        // Must be an ASSERT: the next line dereferences the expected button whenever the actual
        // one exists, which is undefined if the table has none. A failure here also ends the whole
        // test, so the cases after it do not run.
        ASSERT_EQ(primary.has_value(), c.primary.has_value());
        if (primary) expectSame(shown(*primary), *c.primary);
        const QList<QueueActionDescriptor> secondary = QueueRowActions::secondary(c.item);
        // Stops before the loop below can index past the end of the shorter list.
        ASSERT_EQ(secondary.size(), c.secondary.size());
        for (qsizetype i = 0; i < secondary.size(); ++i) expectSame(shown(secondary[i]), c.secondary[i]);

        // Every status gets this button with the same action, symbol and name. Only the help and
        // the hint change, and both depend on the running flag alone.
        const QueueActionDescriptor trash = QueueRowActions::deleteButton(c.item);
        EXPECT_EQ(trash.action, A::remove);
        EXPECT_EQ(trash.symbol, "trash");
        EXPECT_TRUE(trash.destructive);
        EXPECT_EQ(trash.accessibleName, "Delete Clip from queue");
        EXPECT_EQ(trash.help, c.running ? "Cancel this download and remove it" : "Remove from queue");
        EXPECT_EQ(trash.accessibleHint, c.running
                                            ? "Cancels the download in progress. The file on disk is not deleted."
                                            : "Removes this row from the queue. The file on disk is not deleted.");

        // Joining the lines checks texts, order and dividers in a single comparison, and
        // std::string makes a mismatch print readably.
        EXPECT_EQ(menuOf(c.item).join(u'|').toStdString(), c.menu.toStdString());
        EXPECT_EQ(QueueRowActions::opensOnDoubleClick(c.item), c.opens);
    }
}

// The table above compares menu texts only, so the actions behind them are checked here. A failed
// trim with its file is used because it has the longest menu: nine entries, three of them
// dividers, which leaves six actions.
TEST(QueueRowActionsTable, MenuActionsAndTheLinkAsNameWithoutATitle) {
    DownloadItem item = rowItem(DownloadStatus::trimFailed("cut"), QStringLiteral("/tmp/kept.mp4"));
    QList<A> actions;
    for (const QueueMenuEntry& e : QueueRowActions::menu(item))
        if (!e.separator) actions << e.entry.action;
    EXPECT_EQ(actions, (QList<A>{A::retry, A::restartDownload, A::open, A::reveal, A::copyLink, A::remove}));
    const QList<QueueMenuEntry> menu = QueueRowActions::menu(item);
    // Removal has to stay the last entry, since the checks find it by position.
    EXPECT_TRUE(menu.last().entry.destructive) << "Remove from Queue";
    EXPECT_EQ(menu.last().entry.symbol, "trash");

    // From here on the item has only its link to be named by.
    item.title.reset();
    EXPECT_EQ(QueueRowActions::deleteButton(item).accessibleName, "Delete https://video.example/watch?v=7 from queue");
    // Dereferenced without a check because a failed trim has a main button with or without a file.
    EXPECT_EQ(QueueRowActions::primary(item)->accessibleName, "Retry trimming for https://video.example/watch?v=7");
}

// The tray has its own set of functions, compactControls, compactRemove and compactMenu, with
// shorter wording than the row and one tint for all its buttons.
TEST(QueueRowActionsTable, TheTraysGlyphButtonsAndMenuForEveryStatus) {
    using C = ThemeColor;
    using Kind = DownloadStatus::Kind;
    const QString file = QStringLiteral("/home/me/Videos/Clip.mp4");
    const Button pause{"pause.fill", C::secondary, "Pause", "Pause Clip", true, A::pause};
    // No glyph at all: the label is empty because a spinner takes its place, which the busy check
    // in the loop confirms. It keeps the pause action but is disabled.
    const Button pausing{"", C::secondary, "Pausing…", "Pausing Clip", false, A::pause};
    const Button resume{"play.fill", C::secondary, "Resume", "Resume Clip", true, A::resume};
    const Button retry{"arrow.clockwise", C::secondary, "Retry", "Retry Clip", true, A::retry};
    const Button retryTrim{"scissors", C::secondary, "Retry Trim", "Retry trimming Clip", true, A::retry};
    // Shares its glyph with resume, so only the help, the name and the action tell the two apart.
    const Button play{"play.fill", C::secondary, "Play video", "Play Clip", true, A::open};
    const Button show{"folder", C::secondary, "Show in File Manager", "Show Clip in File Manager", true, A::reveal};
    // The tray's menu has no remove entry. Removal is reached through the separate button that
    // compactRemove returns.
    const QStringList copyOnly{"Copy Link"};
    struct Row {
        const char* name;
        DownloadItem item;
        QList<Button> controls;
        QStringList menu;
    };
    // The tray offers less than the row for the same item. A failed trim with its file gets one
    // control and the bare copy menu here, where the row also lets the user show the file or
    // download again.
    const Row rows[] = {
        {"downloading", rowItem(DownloadStatus::downloading(0.4)), {pause}, copyOnly},
        {"fallback", rowItem(DownloadStatus::retryingFallback("again")), {pause}, copyOnly},
        {"converting", rowItem(DownloadStatus::converting()), {pause}, copyOnly},
        {"metadata", rowItem(DownloadStatus::fetchingMetadata()), {pause}, copyOnly},
        {"trimming", rowItem(DownloadStatus::trimming()), {pause}, copyOnly},
        {"merging", rowItem(DownloadStatus::merging()), {pause}, copyOnly},
        {"pausing", rowItem(DownloadStatus::pausing(0.4)), {pausing}, copyOnly},
        {"paused", rowItem(DownloadStatus::paused(0.4)), {resume}, copyOnly},
        {"failed", rowItem(DownloadStatus::failed("x")), {retry}, copyOnly},
        {"trim failed", rowItem(DownloadStatus::trimFailed("x"), file), {retryTrim}, copyOnly},
        {"completed with a file",
         rowItem(DownloadStatus::completed(), file),
         {play, show},
         {"Open Video", "Show in File Manager", "—", "Copy Link"}},
        {"completed with an empty path",
         rowItem(DownloadStatus::completed(), QString()),
         {play, show},
         {"Open Video", "Show in File Manager", "—", "Copy Link"}},
        {"completed without a file", rowItem(DownloadStatus::completed()), {}, copyOnly},
        {"queued", rowItem(DownloadStatus::queued()), {}, copyOnly},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QList<QueueActionDescriptor> controls = QueueRowActions::compactControls(row.item);
        ASSERT_EQ(controls.size(), row.controls.size());
        for (qsizetype i = 0; i < controls.size(); ++i) {
            // Needed besides expectSame, because shown() would prefer a text over the glyph and
            // the failure would then look like a wrong label.
            EXPECT_TRUE(controls[i].text.isEmpty()) << "glyphs only";
            expectSame(shown(controls[i]), row.controls[i]);
            EXPECT_EQ(controls[i].busy, row.item.status.kind == Kind::pausing) << "a spinner only while pausing";
        }
        // Unlike deleteButton, the expected help is the same for running and idle items.
        const QueueActionDescriptor remove = QueueRowActions::compactRemove(row.item);
        expectSame(shown(remove), {"trash", C::secondary, "Remove", "Remove Clip", true, A::remove});
        EXPECT_TRUE(remove.destructive);
        QStringList menu;
        for (const QueueMenuEntry& e : QueueRowActions::compactMenu(row.item))
            menu << (e.separator ? QStringLiteral("—") : e.entry.text);
        EXPECT_EQ(menu, row.menu);
    }

    // Without a title the link names the item everywhere.
    DownloadItem untitled = rowItem(DownloadStatus::paused(0.1));
    // A paused item is used because it has a control; first() on the empty list of a queued one
    // would be invalid.
    untitled.title.reset();
    EXPECT_EQ(QueueRowActions::compactControls(untitled).first().accessibleName,
              "Resume https://video.example/watch?v=7");
    EXPECT_EQ(QueueRowActions::compactRemove(untitled).accessibleName, "Remove https://video.example/watch?v=7");
}

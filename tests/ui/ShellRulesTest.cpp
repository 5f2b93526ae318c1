/*
 * Pins down the decisions behind the main window's shell: which banner wins, how the status pill
 * looks, what the destination table holds, and where the tray popover opens. Most tests call a
 * plain function or model with a table of inputs and compare the whole result, so they need no
 * window. Two fixture tests load the QML pieces and check that property changes travel through the
 * bindings into the model, and that signals come back to the handlers that change those
 * properties. The motion override is process-wide state, so the fixture clears it after each test.
 */
#include "AppCommands.h"
#include "AppMotionObject.h"
#include "BannerState.h"
#include "DestinationModel.h"
#include "MainWindowBanners.h"
#include "QmlTestSupport.h"
#include "StatusItemRules.h"
#include "StatusPillRules.h"
#include "TestSupport.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

// The copy is decoded as UTF-8 because some cases pass a dash outside ASCII. Left out, it is
// empty, which suits cases that check the level alone.
EngineHealth health(EngineHealthLevel level, const char* copy = "") {
    return {level, QString::fromUtf8(copy)};
}

// Short names keep each row of the tables below readable on one line.
const auto healthy = EngineHealthLevel::healthy;
const auto degraded = EngineHealthLevel::degraded;
const auto down = EngineHealthLevel::down;

}  // namespace

// Priority runs recovery notice, then failed write, then engine health, then none. With an empty
// notice, a failed write and the engine down, all three apply and dataRecovery wins; take the
// notice away and the same state gives diskWriteFailure.
TEST(MainWindowBanners, OneBannerByPriority) {
    struct Case {
        // Presence decides, not content: nullopt means no notice, while an empty string still
        // claims the banner.
        std::optional<QString> notice;
        bool writeFailed;
        EngineHealthLevel level;
        BannerKind kind;
    } const cases[] = {
        {std::nullopt, false, healthy, BannerKind::none},
        {std::nullopt, false, degraded, BannerKind::engineHealth},
        {std::nullopt, false, down, BannerKind::engineHealth},
        {std::nullopt, true, healthy, BannerKind::diskWriteFailure},
        {std::nullopt, true, down, BannerKind::diskWriteFailure},
        {"Queue recovered", false, healthy, BannerKind::dataRecovery},
        {"Queue recovered", true, degraded, BannerKind::dataRecovery},
        {"", true, down, BannerKind::dataRecovery},  // an empty notice is still a notice
    };
    for (const Case& c : cases) {
        BannerInputs inputs;
        inputs.dataRecoveryNotice = c.notice;
        inputs.lastWriteFailed = c.writeFailed;
        inputs.health = health(c.level);
        EXPECT_EQ(bannerKind(inputs), c.kind) << (c.notice ? "notice " : "") << c.writeFailed << int(c.level);
    }
}

// One inputs object is reused for three banners. It is reset between them because a leftover
// notice would outrank the state checked next.
TEST(MainWindowBanners, WhatEachBannerShows) {
    BannerInputs inputs;
    inputs.dataRecoveryNotice = QStringLiteral("queue.json could not be read; a backup was kept.");
    BannerContent recovery = bannerContent(inputs);
    EXPECT_EQ(recovery.symbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(recovery.symbolColor, ThemeColor::warningText);
    EXPECT_EQ(recovery.title, "Some data couldn't be read");
    EXPECT_EQ(recovery.message, *inputs.dataRecoveryNotice);
    EXPECT_EQ(recovery.messageHelp, *inputs.dataRecoveryNotice);
    // The message is limited to three lines, so the help text repeats the whole notice for one
    // that is cut short.
    EXPECT_EQ(recovery.messageLines, 3);
    EXPECT_EQ(recovery.background, ThemeColor::warning);
    EXPECT_TRUE(recovery.actionTitle.isEmpty()) << "no backup path, no Show Backup";
    EXPECT_EQ(recovery.dismissAccessibleName, "Dismiss data recovery notice");
    // The path alone turns the action on; the notice stays the same, so the difference between the
    // two results comes from the backup.
    inputs.dataRecoveryBackupPath = QStringLiteral("/home/u/.local/share/Quorvel/queue.json.bak");
    recovery = bannerContent(inputs);
    EXPECT_EQ(recovery.actionTitle, "Show Backup");
    EXPECT_EQ(recovery.actionAccessibleName, "Show the preserved original in the file manager");
    EXPECT_EQ(recovery.actionTint, ThemeColor::accent);

    // Clears the notice and the backup path together. Without this the recovery banner would still
    // win and the write failure would never show.
    inputs = {};
    inputs.lastWriteFailed = true;
    const BannerContent write = bannerContent(inputs);
    EXPECT_EQ(write.symbolColor, ThemeColor::dangerText);
    EXPECT_EQ(write.title, "Unable to save data to disk");
    EXPECT_EQ(write.message,
              "Changes to your queue, channels, or settings could not be written to disk. Check available disk space "
              "and permissions.");
    EXPECT_EQ(write.background, ThemeColor::danger);
    EXPECT_TRUE(write.actionTitle.isEmpty());
    EXPECT_EQ(write.dismissAccessibleName, "Dismiss disk write failure notice");

    // The two unhealthy levels share one layout and differ in symbol and colours, so those are the
    // columns.
    struct Strip {
        EngineHealthLevel level;
        const char* symbol;
        ThemeColor text;
        ThemeColor tint;
    } const strips[] = {
        {degraded, "exclamationmark.triangle.fill", ThemeColor::warningText, ThemeColor::warning},
        {down, "exclamationmark.octagon.fill", ThemeColor::dangerText, ThemeColor::danger},
    };
    // A health strip has no title and no dismiss name: it offers Refresh and goes away when the
    // level turns healthy. Its action takes the same tint as its background.
    for (const Strip& s : strips) {
        inputs = {};
        inputs.health = health(s.level, "Extraction degraded — ETA 2h");
        const BannerContent strip = bannerContent(inputs);
        EXPECT_EQ(strip.kind, BannerKind::engineHealth);
        EXPECT_EQ(strip.symbol, s.symbol);
        EXPECT_EQ(strip.symbolColor, s.text);
        EXPECT_EQ(strip.messageColor, s.text);
        EXPECT_EQ(strip.message, "Extraction degraded — ETA 2h");
        EXPECT_EQ(strip.messageLines, 2);
        EXPECT_TRUE(strip.title.isEmpty());
        EXPECT_EQ(strip.background, s.tint);
        EXPECT_EQ(strip.actionTitle, "Refresh");
        EXPECT_EQ(strip.actionTint, s.tint);
        EXPECT_TRUE(strip.dismissAccessibleName.isEmpty());
    }

    // Zero and negative counts give no badge at all rather than the text "0"; 3 gives "3".
    EXPECT_EQ(sidebarCountBadge(0), std::nullopt);
    EXPECT_EQ(sidebarCountBadge(-2), std::nullopt);
    EXPECT_EQ(sidebarCountBadge(3), "3");
}

// The short text comes from the level and the help text from the copy. All rows pass the copy
// "Video engine ready", so the degraded row shows "Extraction degraded" while its help still
// quotes that copy.
TEST(StatusPill, TextHelpAndLabel) {
    const QString copy = QStringLiteral("Video engine ready");
    struct Case {
        const char* name;
        EngineHealthLevel level;
        bool refreshing, canRefresh, hovering, reduceMotion;
        const char* text;
        QString help;
        const char* label;
        ThemeColor dot;
        double dotScale;
        ThemeColor textColor;
        // clickRefreshes needs canRefresh to be true and refreshing to be false.
        bool spinner, clickRefreshes;
    };
    // Hovering does two separate things. It scales the dot to 1.25 unless motion is reduced, and
    // it turns the text to the accent colour only if a click would refresh. So "no refresh,
    // hovered" has a larger dot with secondary text, and "reduce motion hovered" has a dot at 1.0
    // with accent text. Refreshing replaces the text and help but leaves the dot in the colour of
    // the level.
    const Case cases[] = {
        {"healthy", healthy, false, true, false, false, "Video engine ready", copy + " (Click to refresh)",
         "Engine status: Video engine ready", ThemeColor::successText, 1.0, ThemeColor::secondary, false, true},
        {"healthy hovered", healthy, false, true, true, false, "Video engine ready", copy + " (Click to refresh)",
         "Engine status: Video engine ready", ThemeColor::successText, 1.25, ThemeColor::accentText, false, true},
        {"refreshing hovered", healthy, true, true, true, false, "Checking status…", "Checking engine status…",
         "Engine status: Checking status", ThemeColor::successText, 1.25, ThemeColor::secondary, true, false},
        {"no refresh, hovered", degraded, false, false, true, false, "Extraction degraded", copy,
         "Engine status: Extraction degraded", ThemeColor::warningText, 1.25, ThemeColor::secondary, false, false},
        {"reduce motion hovered", down, false, true, true, true, "Video engine unavailable",
         copy + " (Click to refresh)", "Engine status: Video engine unavailable", ThemeColor::dangerText, 1.0,
         ThemeColor::accentText, false, true},
        {"down", down, false, true, false, false, "Video engine unavailable", copy + " (Click to refresh)",
         "Engine status: Video engine unavailable", ThemeColor::dangerText, 1.0, ThemeColor::secondary, false, true},
    };
    for (const Case& c : cases) {
        const StatusPillLook look = statusPillLook(
            {health(c.level, "Video engine ready"), c.refreshing, c.canRefresh, c.hovering, c.reduceMotion});
        EXPECT_EQ(look.shortText, c.text) << c.name;
        EXPECT_EQ(look.helpText, c.help) << c.name;
        EXPECT_EQ(look.accessibleName, c.label) << c.name;
        EXPECT_EQ(look.dotColor, c.dot) << c.name;
        EXPECT_DOUBLE_EQ(look.dotScale, c.dotScale) << c.name;
        EXPECT_EQ(look.textColor, c.textColor) << c.name;
        EXPECT_EQ(look.showsSpinner, c.spinner) << c.name;
        // Enabled depends on refreshing alone: a pill that cannot refresh stays enabled, and its
        // click does nothing.
        EXPECT_EQ(look.enabled, !c.refreshing) << c.name;
        EXPECT_EQ(look.clickRefreshes, c.clickRefreshes) << c.name;
    }
}

namespace {

class ShellPiecesInWindow : public ::testing::Test {
protected:
    // The window closes first, so no live item sees the override change. The override sits on a
    // shared instance and would otherwise carry over into later tests.
    void TearDown() override {
        qml_.close();
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
    }

    // Reports the QML error and returns null on failure; callers wrap the call in ASSERT_TRUE so
    // that no item is looked up in a missing window.
    QQuickWindow* show(const char* body) {
        QQuickWindow* window = qml_.show(body, QSize(480, 120));
        EXPECT_TRUE(window) << qml_.error();
        return window;
    }
    QQuickItem* item(const char* name) { return qml_.item(name); }
    // Invokes the signal by name without a mouse event, so position, visibility and the enabled
    // state play no part. What is tested is the handler behind the button.
    static void click(QQuickItem* button) { QMetaObject::invokeMethod(button, "clicked"); }

    test::QmlTestWindow qml_;
};

}  // namespace

// Starts with all three causes active at once and removes them one by one from the top. The banner
// does not clear a cause itself: it signals, the handlers in the test scene change the properties,
// and the bindings bring the model to the next kind.
TEST_F(ShellPiecesInWindow, BannerFollowsItsModelAndDismissesThroughTheShell) {
    ASSERT_TRUE(show(R"(
        property var notice: "Settings were reset."
        property var backup: null
        property bool writeFailed: true
        property string level: "degraded"
        property int refreshes: 0
        MainWindowBanner {
            objectName: "banner"
            width: parent.width
            dataRecoveryNotice: notice
            dataRecoveryBackupPath: backup
            lastWriteFailed: writeFailed
            healthLevel: level
            healthCopy: "Extraction degraded"
            onDataRecoveryDismissed: { notice = null; backup = null }
            onWriteFailureDismissed: writeFailed = false
            onRefreshRequested: refreshes += 1
        })"));
    QQuickItem* banner = item("banner");
    // The cast gives null if the property holds another type, hence the assertion before the model
    // is used.
    auto* model = banner->property("model").value<BannerState*>();
    ASSERT_TRUE(model);
    EXPECT_EQ(model->kind(), BannerState::DataRecovery);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(item("action")->isVisible()) << "no backup, no Show Backup";
    EXPECT_EQ(item("message")->property("text").toString(), "Settings were reset.");
    // Plain text keeps any markup characters in a notice from being interpreted.
    EXPECT_EQ(item("message")->property("textFormat").toInt(), Qt::PlainText);

    click(item("dismiss"));
    EXPECT_EQ(model->kind(), BannerState::DiskWriteFailure) << "the hidden banner takes its place";
    click(item("dismiss"));
    EXPECT_EQ(model->kind(), BannerState::EngineHealth);
    EXPECT_FALSE(item("dismiss")->isVisible());
    EXPECT_TRUE(item("action")->isVisible());
    click(item("action"));
    EXPECT_EQ(qml_.window()->property("refreshes").toInt(), 1);

    // The last remaining cause goes away, so the kind falls to none. The implicit height must drop
    // to 0 as well, or a layout would keep an empty gap.
    qml_.window()->setProperty("level", "healthy");
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(banner->implicitHeight(), 0);
    EXPECT_FALSE(qml_.window()->grabWindow().isNull());
}

// Goes through the three states a click can meet: able to refresh, already refreshing, and nothing
// to refresh with. The counter stays at 1 after the first.
TEST_F(ShellPiecesInWindow, PillRefreshesOnlyWhenItCan) {
    ASSERT_TRUE(show(R"(
        property int refreshes: 0
        StatusPill {
            objectName: "pill"
            healthLevel: "down"
            healthCopy: "Video engine unavailable — it failed to start."
            canRefresh: true
            onRefreshRequested: refreshes += 1
        })"));
    QQuickItem* pill = item("pill");
    QQuickItem* button = item("pillButton");
    click(button);
    EXPECT_EQ(qml_.window()->property("refreshes").toInt(), 1);

    pill->setProperty("refreshing", true);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_TRUE(item("spinner")->property("running").toBool());
    // Refreshing is switched off first, so that canRefresh alone explains why the next click is
    // ignored.
    pill->setProperty("refreshing", false);
    pill->setProperty("canRefresh", false);
    click(button);
    EXPECT_EQ(qml_.window()->property("refreshes").toInt(), 1) << "nothing to refresh with";

    // Reduce motion: hovering leaves the dot at its size.
    AppMotionObject::instance()->setReduceMotionOverride(true);
    // Hovering is set on the model directly, so the check does not depend on pointer events
    // reaching the window.
    auto* model = pill->property("model").value<QObject*>();
    model->setProperty("hovering", true);
    EXPECT_DOUBLE_EQ(item("dot")->scale(), 1.0);
    EXPECT_FALSE(model->property("animated").toBool());
}

TEST(Destinations, OneTableForTheSidebarTheMenuAndTheScreens) {
    DestinationModel model;
    // Stays attached for the whole test and checks the model's indexes and signals for consistency
    // as the counts and selection change.
    QAbstractItemModelTester tester(&model);
    struct Row {
        SidebarSelection selection;
        const char* title;
        const char* symbol;
        const char* section;
        const char* keys;
    } const rows[] = {
        {SidebarSelection::newDownload, "New Download", "plus.circle", "Downloads", "Ctrl+1"},
        {SidebarSelection::queue, "Queue", "tray.full", "Downloads", "Ctrl+2"},
        {SidebarSelection::library, "Library", "books.vertical", "Library", "Ctrl+3"},
        {SidebarSelection::channels, "Channels", "play.tv", "Library", "Ctrl+4"},
        {SidebarSelection::settings, "Settings", "gear", "Application", "Ctrl+5"},
    };
    // Must stop the test on a mismatch, since the loops below index five rows and the table
    // without further checks.
    ASSERT_EQ(model.rowCount(), 5);
    const auto badges = [&] {
        QStringList list;
        for (int row = 0; row < model.rowCount(); ++row)
            list << model.index(row).data(DestinationModel::BadgeRole).toString();
        return list;
    };
    for (int row = 0; row < 5; ++row) {
        const QModelIndex index = model.index(row);
        EXPECT_EQ(index.data(DestinationModel::TitleRole).toString(), rows[row].title);
        EXPECT_EQ(index.data(DestinationModel::SymbolRole).toString(), rows[row].symbol);
        EXPECT_EQ(index.data(DestinationModel::SectionRole).toString(), rows[row].section);
        EXPECT_EQ(index.data(DestinationModel::KeysRole).toString(), rows[row].keys);
        EXPECT_EQ(model.selectionAt(row), int(rows[row].selection));
        // Every screen is a file of the module.
        const QUrl screen = DestinationModel::screenURL(DestinationModel::table().at(row));
        // A colon before the URL's path gives the resource form that QFile can look up.
        EXPECT_TRUE(QFile::exists(QLatin1Char(':') + screen.path())) << screen.toString().toStdString();
    }
    // One step outside either end, -1 and 5, gives -1 rather than a neighbouring row.
    EXPECT_EQ(model.selectionAt(-1), -1);
    EXPECT_EQ(model.selectionAt(5), -1);
    EXPECT_EQ(badges(), QStringList(5, QString())) << "no badge at 0";

    // Created just before the count changes, so the single signal it records belongs to
    // setQueueCount(3).
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    model.setQueueCount(3);
    EXPECT_EQ(badges(), (QStringList{"", "3", "", "", ""}));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][0].toModelIndex().row(), 1) << "only the Queue row is repainted";
    model.setQueueCount(0);
    EXPECT_EQ(badges(), QStringList(5, QString()));

    // The selected destination: its row, names, window title and the arrow keys.
    for (int row = 0; row < 5; ++row) {
        model.setSelection(int(rows[row].selection));
        EXPECT_EQ(model.currentRow(), row);
        EXPECT_EQ(model.destinationTitle(), rows[row].title);
        EXPECT_EQ(model.destinationSymbol(), rows[row].symbol);
        EXPECT_EQ(model.windowTitle(), QString::fromUtf8(rows[row].title) + " — Quorvel");
    }
    // The loop left the last row, 4, selected. rowMoved computes a target without moving the
    // selection: a step down is held at 4, and a step up from the same row gives 3.
    EXPECT_EQ(model.rowMoved(1), 4) << "kept within the table";
    EXPECT_EQ(model.rowMoved(-1), 3);
    model.setSelection(int(SidebarSelection::newDownload));
    EXPECT_EQ(model.rowMoved(-1), 0);
    EXPECT_EQ(model.rowMoved(1), 1);

    // A number that names no destination selects none.
    model.setSelection(42);
    EXPECT_EQ(model.currentRow(), -1);
    EXPECT_EQ(model.windowTitle(), "Quorvel");
    EXPECT_TRUE(model.screen().isEmpty());
}

// An open popover closes whatever the main window does. When it is not open, closedJustNow keeps
// the same click from opening it again; otherwise the click opens it if the main window is shown,
// and brings up the main window if not.
TEST(StatusItem, TrayFormAndWhatAClickDoes) {
    EXPECT_EQ(trayForm(false), TrayForm::none);
    EXPECT_EQ(trayForm(true), TrayForm::popover);

    struct Case {
        bool shown, mainWindowShown, closedJustNow;
        PopoverToggle expected;
    } const cases[] = {
        {true, true, false, PopoverToggle::close},      {true, false, false, PopoverToggle::close},
        {false, true, true, PopoverToggle::keepClosed}, {false, false, false, PopoverToggle::showMainWindow},
        {false, true, false, PopoverToggle::open},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popoverToggle(c.shown, c.mainWindowShown, c.closedJustNow), c.expected)
            << c.shown << c.mainWindowShown << c.closedJustNow;
}

// Wayland does not let a client place its own top-level window, so the compositor decides even
// when the icon's place is known. Elsewhere a known place puts the window beside the icon, and an
// unknown one puts it at the pointer.
TEST(StatusItem, WhereTheSmallWindowGoesFollowsThePlatform) {
    using P = PopoverPlacement;
    struct Case {
        const char* platform;
        bool iconPlaceKnown;
        PopoverPlacement expected;
    } const cases[] = {
        {"xcb", true, P::besideIcon},
        {"xcb", false, P::atPointer},
        {"wayland", true, P::byCompositor},
        {"wayland", false, P::byCompositor},
        {"wayland-egl", false, P::byCompositor},
        {"offscreen", false, P::atPointer},
        {"", false, P::atPointer},
    };
    for (const Case& c : cases)
        EXPECT_EQ(popoverPlacement(QString::fromLatin1(c.platform), c.iconPlaceKnown), c.expected)
            << c.platform << " " << c.iconPlaceKnown;
}

// The window is centred on the anchor with a gap of 4, below it if there is room and above it if
// not, then kept within the screen's sides. For the right corner, 1256 + 12 - 160 = 1108 would run
// past the edge, so x becomes 1280 - 320 = 960. For the bottom panel, below would end at 800 + 4 +
// 180 = 984, so y becomes 776 - 4 - 180 = 592. An empty anchor makes the pointer a one-pixel
// anchor.
TEST(StatusItem, TheSmallWindowSitsBesideItsIconAndOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(320, 180);
    struct Case {
        const char* name;
        QRect anchor;
        QPoint cursor;
        QPoint expected;
    } const cases[] = {
        {"top panel, middle", QRect(600, 0, 24, 24), {}, {612 - 160, 24 + 4}},
        {"top panel, right corner", QRect(1256, 0, 24, 24), {}, {1280 - 320, 28}},
        {"bottom panel, left corner", QRect(0, 776, 24, 24), {}, {0, 776 - 4 - 180}},
        {"no icon place: at the pointer", QRect(), {700, 10}, {700 - 160, 10 + 1 + 4}},
        {"pointer low on the screen", QRect(), {100, 790}, {0, 790 - 4 - 180}},
    };
    for (const Case& c : cases) EXPECT_EQ(popoverPosition(c.anchor, c.cursor, size, screen), c.expected) << c.name;
    // A second screen to the right: kept on it.
    EXPECT_EQ(popoverPosition(QRect(2540, 0, 20, 20), {}, size, QRect(1280, 0, 1280, 1024)), QPoint(2240, 24));
}

// A missing version and one that is not a string both fall back to "1.0"; the number 3 is not
// converted to text.
TEST(AppCommands, TheAboutWindowsVersionComesFromTheInformationFile) {
    EXPECT_EQ(AppCommands::version({{"Version", "2.4.1"}}), "2.4.1");
    EXPECT_EQ(AppCommands::version({}), "1.0");
    EXPECT_EQ(AppCommands::version({{"Version", 3}}), "1.0") << "not text";
}

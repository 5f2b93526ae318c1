// Every screen at the window's minimum size in the desktop's own font, with
// what makes each longest: a queue of every kind, a tagged library with every
// column known, a channel checked a minute ago with new uploads and automatic
// queueing on, every optional Settings row shown. Nothing a user reads or
// clicks is cut off or shortened, content that scrolls shows its bar, every
// text reaches its contrast; their lists and menus open whole. The pictures go
// to screenshots/<desktop>/minimum-<screen>.png and minimum-<screen>-open.png.

#include "../library/LibraryTestSupport.h"
#include "AppMotionObject.h"
#include "ContrastChecks.h"
#include "Desktops.h"
#include "LayoutChecks.h"
#include "MainWindowFixture.h"
#include "RealValues.h"
#include "TestSupport.h"

#include <QDir>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvel;

namespace {

class MinimumSizeWindow : public test::MainWindowFixture<test::DiskTempDir> {
protected:
    std::optional<test::Desktop> desktop = test::currentDesktop();
    QString folder;

    void SetUp() override {
        if (qEnvironmentVariableIsSet("QUORVEL_NO_X_REASON"))
            GTEST_SKIP() << qPrintable(qEnvironmentVariable("QUORVEL_NO_X_REASON"));
        ASSERT_TRUE(desktop);
        folder = test::buildDir() + QStringLiteral("/screenshots/") + QString::fromLatin1(desktop->name);
        ASSERT_TRUE(QDir().mkpath(folder));
        AppMotionObject::instance()->setReduceMotionOverride(true);
    }
    void TearDown() override {
        AppMotionObject::instance()->setReduceMotionOverride(std::nullopt);
        MainWindowFixture::TearDown();
    }

    void storeTheLongestState() {
        files->saveItems(test::real::queueOfEveryKind()).get();
        const QList<LibraryEntry> entries = test::real::library(temp.path());
        test::writeLibrary(*files, entries);
        tagged = entries.first().id;
        files->saveChannels({test::real::channels().first()}).get();

        AppSettings settings = AppSettings::defaults();
        settings.downloadDirectory = temp.path() + QStringLiteral("/Downloads");
        settings.autoQueueChannels = true;
        settings.defaultOptions.enableSponsorBlock = true;
        settings.defaultOptions.downloadSubtitles = true;
        files->saveSettings(settings).get();
    }
    QUuid tagged;

    // The shown texts under `root` drawn shorter than they are: a shortened
    // text, or a box that shows only part of its choice. Texts of outside
    // content (a recorded path, a title, a link, a channel's name, a channel or
    // site in a table cell) may give way; a size, a length or a date never does.
    static QStringList shortened(QQuickItem* root) {
        const QStringList mayGiveWay{QStringLiteral("downloadFolderPath"), QStringLiteral("libraryCellText"),
                                     QStringLiteral("libraryTitleText"),   QStringLiteral("rowTitle"),
                                     QStringLiteral("linkLine"),           QStringLiteral("channelName")};
        QStringList found;
        const std::function<void(QQuickItem*)> walk = [&](QQuickItem* at) {
            if (!test::isShown(at)) return;
            const QString text = at->property("text").toString();
            const bool cut =
                (at->inherits("QQuickText") && at->property("truncated").toBool()) ||
                (at->inherits("QQuickTextInput") && at->parentItem() && at->parentItem()->inherits("QQuickComboBox") &&
                 !at->parentItem()->property("editable").toBool() &&
                 at->property("contentWidth").toReal() >
                     at->width() - at->property("leftPadding").toReal() - at->property("rightPadding").toReal() + 1);
            if (cut && !mayGiveWay.contains(at->objectName()))
                found << QStringLiteral("%1 (\"%2\") is shortened").arg(test::nameOf(at), text);
            for (QQuickItem* child : at->childItems()) walk(child);
        };
        walk(root);
        return found;
    }
};

}  // namespace

TEST_F(MinimumSizeWindow, EveryScreenIsWholeAtTheMinimumSizeInTheDesktopsFont) {
    storeTheLongestState();
    ASSERT_TRUE(load(SidebarSelection::queue));
    bool tagDone = false;
    vm->library()->setTag(QStringLiteral("Favourites"), true, {tagged},
                          [&](const QList<LibraryEntry>&) { tagDone = true; });
    ASSERT_TRUE(test::waitUntil([&] { return tagDone && !vm->library()->tagsByID().isEmpty(); }));
    window->resize(window->minimumSize());
    ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->size() == QSizeF(window->minimumSize()); }));

    const struct {
        SidebarSelection destination;
        const char* screen;
        const char* ready;  // shown once the screen has what it lists
        const char* opens;  // what a click opens there, and its button
        Qt::MouseButton button;
    } screens[] = {
        {SidebarSelection::newDownload, "newDownloadScreen", "linkField", nullptr, Qt::NoButton},
        {SidebarSelection::queue, "queueScreen", "queueRow2", "queueRow1", Qt::RightButton},
        {SidebarSelection::library, "libraryScreen", "libraryTagPicker", "libraryTagPicker", Qt::LeftButton},
        {SidebarSelection::channels, "channelsScreen", "removeChannelButton", "channelRow0", Qt::RightButton},
        {SidebarSelection::settings, "settingsScreen", "subtitleLanguageField", "organizeFilesPicker", Qt::LeftButton},
    };
    for (const auto& s : screens) {
        const QString name = QString::fromLatin1(s.screen);
        SCOPED_TRACE(name.toStdString());
        vm->setSelection(s.destination);
        ASSERT_TRUE(test::waitUntil([&] {
            QQuickItem* ready = item(QString::fromLatin1(s.ready));
            return ready && test::isShown(ready);
        }));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        QQuickItem* screen = item(QStringLiteral("screen"));
        ASSERT_TRUE(screen);
        EXPECT_EQ(test::cutOffItems(screen) + test::scrollBarsMissing(screen) + shortened(screen), QStringList())
            << desktop->name << " at " << window->width() << "×" << window->height() << ", "
            << QGuiApplication::font().pointSizeF() << " pt";
        const QImage picture = window->grabWindow();
        ASSERT_FALSE(picture.isNull());
        EXPECT_TRUE(
            picture.save(folder + QStringLiteral("/minimum-") + name.chopped(6).toLower() + QStringLiteral(".png")));
        EXPECT_EQ(test::contrastFailures(window, picture, name), QStringList());

        // Its list or menu, open.
        if (!s.opens) continue;
        ASSERT_TRUE(click(QString::fromLatin1(s.opens), s.button)) << s.opens;
        QList<QQuickItem*> open;
        ASSERT_TRUE(test::waitUntil([&] { return !(open = test::contrast_detail::openPopups(window)).isEmpty(); }))
            << s.opens;
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
        for (QQuickItem* popup : std::as_const(open))
            EXPECT_EQ(test::cutOffItems(popup) + shortened(popup), QStringList()) << s.opens;
        EXPECT_TRUE(window->grabWindow().save(folder + QStringLiteral("/minimum-") + name.chopped(6).toLower() +
                                              QStringLiteral("-open.png")));
        QTest::keyClick(window, Qt::Key_Escape);
        ASSERT_TRUE(test::waitUntil([&] { return test::contrast_detail::openPopups(window).isEmpty(); }));
    }
}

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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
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
                                     QStringLiteral("linkLine"),           QStringLiteral("channelName"),
                                     QStringLiteral("previewTitle"),       QStringLiteral("previewUploader"),
                                     QStringLiteral("siteTagText"),        QStringLiteral("previewSite")};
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

namespace {

class MinimumSizeForm : public MinimumSizeWindow {
protected:
    const QString link = QStringLiteral("https://media.example-broadcasting-corporation.co.uk/watch?v=harbour");
    static constexpr double duration = 4523;  // 1:15:23
    MinimumSizeForm() {
        tools = std::make_shared<test::ScriptedRunner>([](const test::ScriptedRunner::Call& call) {
            return test::ScriptedRunner::everyQuality(
                call, {{"id", "harbour"},
                       {"title", "From the harbour to the lighthouse and back: a walk along the whole coast at dusk"},
                       {"extractor", "BBC Reel (media.example-broadcasting-corporation.co.uk)"},
                       {"uploader", "Coastal Walks Channel"},
                       {"duration", duration}});
        });
    }

    // The link typed key by key into the emptied field.
    void typeTheLink() {
        if (test::isShown(item(QStringLiteral("clearLink")))) {
            ASSERT_TRUE(click(QStringLiteral("clearLink")));
        }
        ASSERT_TRUE(click(QStringLiteral("linkField")));
        for (const QChar c : link) QTest::keyClick(window, c.toLatin1());
    }
    // The link queued once through the form, with the options it offers, its
    // job held running; the form then stands empty.
    void queueTheLinkOnce() {
        typeTheLink();
        ASSERT_TRUE(test::waitUntil([&] { return test::isShown(item(QStringLiteral("previewCard"))); }));
        vm->downloadNow(false);
        ASSERT_EQ(vm->engine()->items().size(), 1);
        const QUuid id = vm->engine()->items().first().id;
        ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(id); }));
        vm->setSelection(SidebarSelection::newDownload);
    }
    // Whether the first notice's message reads `message`, once it does.
    bool noticeReads(const QString& message) {
        return test::waitUntil([&] {
            return test::textOf(item(QStringLiteral("advisory0")), QStringLiteral("advisoryMessage")) == message;
        });
    }

    // Whether the item is drawn whole: inside the window and inside the part of
    // every scrolling view it lies in that shows.
    bool inView(const QString& name) {
        QQuickItem* target = item(name);
        if (!target || !test::isShown(target) || !QQuickTest::qWaitForPolish(window)) return false;
        const QRectF rect = test::sceneRect(target).adjusted(0.5, 0.5, -0.5, -0.5);
        for (const QQuickItem* at = target->parentItem(); at; at = at->parentItem())
            if (at->inherits("QQuickFlickable") && !test::sceneRect(at).contains(rect)) return false;
        return QRectF(0, 0, window->width(), window->height()).contains(rect);
    }
    // The wheel turned over the form, up or down, until the item is in view.
    bool scrollTo(const QString& name) {
        QQuickItem* form = item(name);
        while (form && !form->inherits("QQuickFlickable")) form = form->parentItem();
        if (!form) return false;
        for (int turn = 0; turn < 40 && !inView(name); ++turn) {
            const QPointF at = test::sceneRect(form).center();
            const bool above = test::sceneRect(item(name)).top() < test::sceneRect(form).top();
            QWheelEvent wheel(at, window->mapToGlobal(at), {}, {0, above ? 40 : -40}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QGuiApplication::sendEvent(window, &wheel);
            // A turn of the wheel scrolls the form over a moment.
            if (test::waitUntil([&] { return inView(name); }, std::chrono::milliseconds(200))) break;
        }
        // A click on a form still scrolling would only stop it.
        return test::waitUntil(
                   [&] { return !form->property("moving").toBool() && !form->property("flicking").toBool(); }) &&
               inView(name);
    }
};

}  // namespace

// The form at the minimum size in the desktop's font, over a link downloading
// already: once its details show the Download button is in view, Trim opens in
// view, and five clicks on the end's "−" move the end five seconds, nothing
// above the stepper moving under the pointer as the large notice of the
// download in the queue turns into a small one.
TEST_F(MinimumSizeForm, TheFormsActionAndItsTrimEditorStayInViewAndEveryStepCounts) {
    ASSERT_TRUE(load(SidebarSelection::newDownload));
    window->resize(window->minimumSize());
    ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->size() == QSizeF(window->minimumSize()); }));
    ASSERT_NO_FATAL_FAILURE(queueTheLinkOnce());
    ASSERT_NO_FATAL_FAILURE(typeTheLink());
    ASSERT_TRUE(noticeReads(QStringLiteral("Already Active in Queue")));
    EXPECT_EQ(text(QStringLiteral("readinessHeadline")), "Ready to download");
    EXPECT_TRUE(inView(QStringLiteral("downloadButton"))) << "the form's action at the minimum size";
    // The details' texts stay on their card, a long site's tag on the poster.
    EXPECT_EQ(test::cutOffItems(item(QStringLiteral("previewCard"))), QStringList());
    ASSERT_TRUE(test::isShown(item(QStringLiteral("siteTag"))));
    EXPECT_TRUE(
        test::sceneRect(item(QStringLiteral("poster"))).contains(test::sceneRect(item(QStringLiteral("siteTag")))));
    {
        const QImage details = window->grabWindow();
        ASSERT_FALSE(details.isNull());
        EXPECT_TRUE(details.save(folder + QStringLiteral("/minimum-newdownload-details.png")));
        EXPECT_EQ(test::contrastFailures(window, details, QStringLiteral("newDownloadScreen")), QStringList());
    }

    ASSERT_TRUE(scrollTo(QStringLiteral("trimDisclosure")));
    ASSERT_TRUE(click(QStringLiteral("trimDisclosure")));
    EXPECT_TRUE(test::waitUntil([&] { return inView(QStringLiteral("trimSection")); })) << "the editor opened in view";
    EXPECT_TRUE(inView(QStringLiteral("downloadButton")));

    // Down to the notices at the form's end, the steppers still in view.
    ASSERT_TRUE(scrollTo(QStringLiteral("advisory0")));
    ASSERT_TRUE(inView(QStringLiteral("trimStartPlus")) && inView(QStringLiteral("trimEndMinus")));
    // A click where a stepper is moves its bound a second, and the stepper
    // stays under the pointer.
    const auto placeOf = [&](const QString& name) {
        const QRectF rect = test::sceneRect(item(name));
        return QStringLiteral("%1,%2 %3×%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
    };
    const auto step = [&](const QString& stepper, int clicks, const std::function<bool(int)>& moved) {
        const QString place = placeOf(stepper);
        const QPoint pointer = test::sceneRect(item(stepper)).center().toPoint();
        QTest::mouseMove(window, pointer);
        for (int click = 1; click <= clicks; ++click) {
            QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, pointer);
            ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
            EXPECT_TRUE(moved(click)) << stepper.toStdString() << ", click " << click;
            EXPECT_EQ(placeOf(stepper), place) << stepper.toStdString() << ", after click " << click;
        }
    };
    step(QStringLiteral("trimStartPlus"), 1, [&](int) { return vm->previewVM()->trimIn() == 1.0; });
    EXPECT_EQ(test::textOf(item(QStringLiteral("advisory0")), QStringLiteral("advisoryMessage")),
              "Already Active in Queue");
    // The first of five on the end's "−" sets a range: the large notice of the
    // download in the queue gives way to a small one at the form's end.
    step(QStringLiteral("trimEndMinus"), 5,
         [&](int click) { return vm->previewVM()->trimOut() == std::optional<double>(duration - click); });
    EXPECT_TRUE(test::textOf(item(QStringLiteral("advisory0")), QStringLiteral("advisoryMessage"))
                    .startsWith("This video is already in your queue as "));
    EXPECT_TRUE(inView(QStringLiteral("downloadButton")));

    QQuickItem* screen = item(QStringLiteral("newDownloadScreen"));
    EXPECT_EQ(test::cutOffItems(screen) + shortened(screen), QStringList());
    const QImage picture = window->grabWindow();
    ASSERT_FALSE(picture.isNull());
    EXPECT_TRUE(picture.save(folder + QStringLiteral("/minimum-newdownload-trim.png")));
    EXPECT_EQ(test::contrastFailures(window, picture, QStringLiteral("newDownloadScreen")), QStringList());
}

// The large notice of a link downloaded before, shown anew at every width
// from the minimum up as the link is typed again: its texts wrap and it takes
// their height in one pass, never in a loop that does not settle.
TEST_F(MinimumSizeForm, TheNoticeOfALinkDownloadedBeforeLaysItselfOutOnce) {
    ASSERT_TRUE(load(SidebarSelection::newDownload));
    // Queued from outside the form under the title its page had then, and delivered.
    DownloadEngine::EnqueueRequest before;
    before.url = link;
    before.metadata = VideoMetadata{};
    before.metadata->title =
        QStringLiteral("A walk by the sea, from the harbour to the lighthouse and back again at dusk");
    const QUuid id = vm->engine()->enqueue(before);
    ASSERT_TRUE(test::waitUntil([&] { return jobs->isRunning(id); }));
    const QString file = temp.path() + QStringLiteral("/Downloads/harbour.mp4");
    ASSERT_TRUE(QDir().mkpath(temp.path() + QStringLiteral("/Downloads")));
    ASSERT_TRUE(test::writeFile(file, "video"));
    jobs->send(JobEvents::Completed{id, file});
    jobs->finish(id);
    ASSERT_TRUE(test::waitUntil([&] { return vm->library()->entries().size() == 1; }));
    for (int width = window->minimumWidth(); width <= 1100; width += 20) {
        SCOPED_TRACE(width);
        window->resize(width, window->minimumHeight());
        ASSERT_TRUE(test::waitUntil([&] { return window->contentItem()->width() == width; }));
        // The link typed afresh: its notice goes with it and comes anew with its details.
        if (test::isShown(item(QStringLiteral("clearLink")))) {
            ASSERT_TRUE(click(QStringLiteral("clearLink")));
            ASSERT_TRUE(test::waitUntil([&] { return !item(QStringLiteral("advisory0")); }));
        }
        ASSERT_NO_FATAL_FAILURE(typeTheLink());
        ASSERT_TRUE(noticeReads(QStringLiteral("Already Downloaded")));
        ASSERT_TRUE(QQuickTest::qWaitForPolish(window));
    }
    // A polish loop logged on the way fails the test: the suite fails every test on one.
}

/*
 * Checks how the main window is brought to the front and when the sidebar selection is passed on.
 * A call to show uses the registered window, else asks the opener for one, else takes a window
 * that is already visible. The selection callback runs only when a selection is given, even if
 * there is no window at all.
 */
#include "MainWindowPresenter.h"
#include "TestSupport.h"

#include <QGuiApplication>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using namespace quorvel;

namespace {

class MainWindowPresenterTest : public ::testing::Test {
protected:
    // The presenter writes the token into the process environment, which outlives the fixture and
    // would otherwise reach the next test.
    void TearDown() override { qunsetenv("XDG_ACTIVATION_TOKEN"); }

    // The callback captures the fixture, so it must not be kept beyond the test.
    MainWindowPresenter::Select recordSelection() {
        return [this](SidebarSelection selection) { selections.push_back(selection); };
    }

    MainWindowPresenter presenter;
    std::vector<SidebarSelection> selections;
};

}  // namespace

TEST_F(MainWindowPresenterTest, FrontsTheRegisteredWindowAndSwitchesTheSidebar) {
    QWindow window;
    window.resize(200, 100);
    presenter.registerWindow(&window);
    int opened = 0;
    presenter.setOpenWindow([&] { ++opened; });

    presenter.show(SidebarSelection::queue, recordSelection());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(selections, std::vector<SidebarSelection>{SidebarSelection::queue});
    // The window system confirms activation through the event loop, so this has to wait.
    EXPECT_TRUE(test::waitUntil([&] { return window.isActive(); }));

    // Minimised, or hidden by a close: shown again; no selection leaves it alone.
    window.showMinimized();
    presenter.show(std::nullopt, recordSelection());
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    window.hide();
    presenter.show(SidebarSelection::settings, recordSelection());
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(selections, (std::vector<SidebarSelection>{SidebarSelection::queue, SidebarSelection::settings}));
}

TEST_F(MainWindowPresenterTest, ReopensAFreedWindowOnceThenFrontsTheNewOne) {
    auto first = std::make_unique<QWindow>();
    presenter.registerWindow(first.get());
    first.reset();  // released without telling the registry
    EXPECT_EQ(presenter.window(), nullptr);

    std::vector<std::unique_ptr<QWindow>> made;
    // The opener registers its window itself; that is how show finds the new window and makes it
    // visible.
    presenter.setOpenWindow([&] {
        made.push_back(std::make_unique<QWindow>());
        presenter.registerWindow(made.back().get());
    });
    presenter.setActivationToken("token-from-second-start");
    presenter.show(SidebarSelection::library, recordSelection());
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made[0]->isVisible());
    // The token of a forwarded start is in place before the new window exists, once.
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("token-from-second-start"));
    EXPECT_EQ(selections, std::vector<SidebarSelection>{SidebarSelection::library});

    presenter.show(std::nullopt, recordSelection());
    EXPECT_EQ(made.size(), 1u);
    // The window still exists here, so the null result comes from unregistering and not from its
    // destruction.
    presenter.unregisterWindow(made[0].get());
    EXPECT_EQ(presenter.window(), nullptr);
}

TEST_F(MainWindowPresenterTest, WithoutRegistryOrOpenerFrontsWhatShowsOrOnlySelects) {
    presenter.show(SidebarSelection::channels, recordSelection());
    EXPECT_EQ(selections, std::vector<SidebarSelection>{SidebarSelection::channels});

    // Never registered, and lowered first, so becoming active is due to show finding it among the
    // application's windows.
    QWindow other;
    other.show();
    other.lower();
    presenter.setActivationToken("abc");
    presenter.show(std::nullopt, recordSelection());
    EXPECT_TRUE(test::waitUntil([&] { return other.isActive(); }));
    EXPECT_EQ(qgetenv("XDG_ACTIVATION_TOKEN"), QByteArray("abc"));
    EXPECT_EQ(selections.size(), 1u);
}

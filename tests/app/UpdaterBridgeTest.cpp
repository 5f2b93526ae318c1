/*
 * Checks that the updater bridge keeps automatic checks off and answers a manual check with an
 * alert about where updates come from. The host flags given to the constructor select the case:
 * installed copy, development build or test host. The installed copy's alert text is kept, because
 * the development text must end with it.
 */
#include "UpdaterBridge.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quorvel;

namespace {

// Returns what a single check() emits. The slot runs directly during the call, so the list is
// complete when check() returns. The connection must go before returning, because the lambda
// refers to the local list.
std::vector<std::pair<QString, QString>> alertsOf(UpdaterBridge& bridge) {
    std::vector<std::pair<QString, QString>> alerts;
    const auto connection =
        QObject::connect(&bridge, &UpdaterBridge::alertRequested,
                         [&](const QString& title, const QString& text) { alerts.emplace_back(title, text); });
    bridge.check();
    QObject::disconnect(connection);
    return alerts;
}

}  // namespace

TEST(UpdaterBridge, NoAutomaticChecksAndACheckExplainsWhereUpdatesComeFrom) {
    UpdaterBridge installed(true, {.isTestHost = false, .isDevelopmentBuild = false});
    EXPECT_FALSE(installed.automatic());
    int automaticChanged = 0;
    QObject::connect(&installed, &UpdaterBridge::automaticChanged, [&] { ++automaticChanged; });
    installed.setAutomatic(true);
    EXPECT_FALSE(installed.automatic());
    EXPECT_EQ(automaticChanged, 1);  // a bound switch goes back to off

    const auto alerts = alertsOf(installed);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].first, QStringLiteral("Software Updates Unavailable"));
    const QString text = alerts[0].second;
    EXPECT_TRUE(text.contains(QStringLiteral("package manager"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("development"))) << text.toStdString();

    UpdaterBridge development(true, {.isTestHost = false, .isDevelopmentBuild = true});
    EXPECT_TRUE(development.unavailableText().startsWith(
        QStringLiteral("This local development build is not configured with an update feed. ")));
    EXPECT_TRUE(development.unavailableText().endsWith(text));

    // Both flags are set to show that the test host wins: it raises no alert, even as a
    // development build.
    UpdaterBridge testHost(true, {.isTestHost = true, .isDevelopmentBuild = true});
    EXPECT_TRUE(alertsOf(testHost).empty());
}

TEST(UpdaterBridge, ABuildTreeIsADevelopmentBuild) {
    // The tests run from the build tree.
    EXPECT_TRUE(UpdaterBridge::Host::detect().isDevelopmentBuild);
    EXPECT_FALSE(UpdaterBridge::Host::detect().isTestHost);
}

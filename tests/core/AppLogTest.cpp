/*
 * Pins the exact names of the log categories and the form a link takes once it is redacted for the
 * log. Both tests call functions of AppLog and compare the results with literal text, so neither
 * needs any log output.
 */
#include "AppLog.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(AppLog, CategoriesAreNamedAfterTheirArea) {
    EXPECT_STREQ(AppLog::job().categoryName(), "app.quorvel.job");
    EXPECT_STREQ(AppLog::engine().categoryName(), "app.quorvel.engine");
    EXPECT_STREQ(AppLog::updater().categoryName(), "app.quorvel.updater");
    EXPECT_STREQ(AppLog::coordinator().categoryName(), "app.quorvel.coordinator");
    EXPECT_STREQ(AppLog::channels().categoryName(), "app.quorvel.channels");
    EXPECT_STREQ(AppLog::store().categoryName(), "app.quorvel.store");
    // Repeated calls must give the same object, not an equal copy.
    EXPECT_EQ(&AppLog::job(), &AppLog::job());
    EXPECT_EQ(AppLog::subsystem(), QStringLiteral("app.quorvel.Quorvel"));
}

TEST(AppLog, RedactedLinksKeepOnlySchemeAndHost) {
    const struct {
        const char* link;
        const char* logged;
    } cases[] = {
        {"https://www.example.com/watch?v=secret&token=abc", "https://www.example.com/<redacted>"},
        {"  http://user:pw@host.test:8080/path  ", "http://host.test/<redacted>"},
        {"mailto:someone@example.com", "mailto:<redacted>"},
        {"not a link", "<link>"},
        {"", "<link>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppLog::redactedLink(QString::fromUtf8(c.link)), QString::fromUtf8(c.logged)) << c.link;
}

// Whether a browser's sign-in can be borrowed, over a home folder of the test's.

#include "BrowserProfiles.h"
#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

bool makeFile(const QString& path) {
    return QDir().mkpath(QFileInfo(path).absolutePath()) && test::writeFile(path, "SQLite format 3");
}

}  // namespace

TEST(BrowserProfiles, ASignInIsAProfileWithACookieDatabaseWhereTheEngineLooks) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const BrowserProfiles::Folders folders{home.path(), home.filePath(QStringLiteral(".config"))};
    const auto signedIn = [&](BrowserCookieSource browser) { return BrowserProfiles::hasSignIn(browser, folders); };

    // An empty home: no browser, and nothing needed without one.
    for (BrowserCookieSource browser : allCases<BrowserCookieSource>())
        EXPECT_EQ(signedIn(browser), browser == BrowserCookieSource::none) << rawValue(browser).toStdString();

    // A profile folder without a database is not a sign-in.
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".mozilla/firefox/ab12.default-release"))));
    EXPECT_FALSE(signedIn(BrowserCookieSource::firefox));
    // Installs the engine does not read count for nothing.
    ASSERT_TRUE(makeFile(
        home.filePath(QStringLiteral(".var/app/org.mozilla.firefox/.mozilla/firefox/cd34.default/cookies.sqlite"))));
    ASSERT_TRUE(
        makeFile(home.filePath(QStringLiteral("snap/firefox/common/.mozilla/firefox/ef56.default/cookies.sqlite"))));
    EXPECT_FALSE(signedIn(BrowserCookieSource::firefox));
    ASSERT_TRUE(makeFile(home.filePath(QStringLiteral(".mozilla/firefox/ab12.default-release/cookies.sqlite"))));
    EXPECT_TRUE(signedIn(BrowserCookieSource::firefox));

    // The Chromium family, in the profile's folder or its "Network" folder.
    ASSERT_TRUE(makeFile(home.filePath(QStringLiteral(".config/google-chrome/Default/Cookies"))));
    ASSERT_TRUE(
        makeFile(home.filePath(QStringLiteral(".config/BraveSoftware/Brave-Browser/Profile 1/Network/Cookies"))));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral(".config/chromium/Default/Network"))));
    EXPECT_TRUE(signedIn(BrowserCookieSource::chrome));
    EXPECT_TRUE(signedIn(BrowserCookieSource::brave));
    EXPECT_FALSE(signedIn(BrowserCookieSource::chromium));
    EXPECT_FALSE(signedIn(BrowserCookieSource::edge));

    // The configuration folder is where $XDG_CONFIG_HOME says, not always ~/.config.
    const BrowserProfiles::Folders elsewhere{home.path(), home.filePath(QStringLiteral("conf"))};
    EXPECT_FALSE(BrowserProfiles::hasSignIn(BrowserCookieSource::chrome, elsewhere));
    ASSERT_TRUE(makeFile(home.filePath(QStringLiteral("conf/vivaldi/Default/Cookies"))));
    EXPECT_TRUE(BrowserProfiles::hasSignIn(BrowserCookieSource::vivaldi, elsewhere));
    EXPECT_EQ(BrowserProfiles::profileRoot(BrowserCookieSource::edge, elsewhere),
              home.filePath(QStringLiteral("conf/microsoft-edge")));
    EXPECT_EQ(BrowserProfiles::profileRoot(BrowserCookieSource::safari, folders), std::nullopt);
}

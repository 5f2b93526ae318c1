/*
 * Checks how yt-dlp versions are parsed, ordered and printed, how the installed version is read by
 * running an engine, and how the latest release is found. The parsing tests work on plain text,
 * the engine tests run small shell scripts from a scripted tool folder, and the release tests
 * point the updater at a local HTTP server through ReleaseEndpoints. A release lookup asks the API
 * address first and, when that yields no tag, takes one from the URL the page address redirects
 * to. Request counts and captured log lines show which steps ran, not just what came back.
 */
#include "EngineTestPrinting.h"
#include "LocalHttpServer.h"
#include "ScriptedToolFolder.h"
#include "TestSupport.h"
#include "YtDlpUpdater.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

using namespace quorvel;
using test::LogCapture;
using YtDlpService::YtDlpError;

namespace {

// An unreadable text marks the test as failed but does not end it, because a fatal ASSERT cannot
// be used in a function that returns a value. The fallback version {0} gives the caller something
// to compare in that case.
YtDlpVersion v(const char* text) {
    const std::optional<YtDlpVersion> parsed = YtDlpVersion::parse(QString::fromUtf8(text));
    EXPECT_TRUE(parsed.has_value()) << text;
    return parsed.value_or(YtDlpVersion{{0}, QStringLiteral("unparsed")});
}

// A tool folder whose yt-dlp is a script the manifest trusts.
struct ScriptedEngine : test::ScriptedToolFolder {
    explicit ScriptedEngine(const QByteArray& script) { add(QStringLiteral("yt-dlp"), script); }
    // Each call builds a new context from the folder's verifier and locations, so a test can alter
    // its copy without affecting later queries.
    YtDlpUpdater::VersionQueryContext context() const {
        YtDlpUpdater::VersionQueryContext context;
        context.makeVerifier = verifierFactory();
        context.locations = locations();
        return context;
    }
    // The qualified call is needed because this overload without arguments hides the base class's
    // path(name); an unqualified call would not compile.
    QString path() const { return ScriptedToolFolder::path(QStringLiteral("yt-dlp")); }
};

}  // namespace

// Surrounding whitespace and one leading v or V are dropped, then integers are read between dots
// until a part is not wholly numeric. In "1.2.3rc1" the third part gives 3 and leaves rc1 as the
// prerelease. In "1.2.3-beta.2" the separator and everything from the next dot are lost, so it
// prints as 1.2.3-beta.
TEST(YtDlpVersionText, ReadsNumbersThenAPrerelease) {
    struct Case {
        const char* text;
        QList<qint64> components;
        // An absent prerelease and an empty one are different results. The trailing dot in
        // "2024.08.06." gives an empty one, which prints as a bare dash at the end.
        std::optional<QString> prerelease;
        const char* printed;
    };
    const Case cases[] = {
        {"2024.08.06", {2024, 8, 6}, std::nullopt, "2024.8.6"},
        {"v2024.08.06", {2024, 8, 6}, std::nullopt, "2024.8.6"},
        {" V2023.03.04\n", {2023, 3, 4}, std::nullopt, "2023.3.4"},
        {"1.2.3rc1", {1, 2, 3}, QStringLiteral("rc1"), "1.2.3-rc1"},
        {"1.2.3-beta.2", {1, 2, 3}, QStringLiteral("beta"), "1.2.3-beta"},
        {"1.x.5", {1}, QStringLiteral("x.5"), "1-x.5"},
        {"2024.08.06.", {2024, 8, 6}, QString(), "2024.8.6-"},
        {"2024.08.06.1", {2024, 8, 6, 1}, std::nullopt, "2024.8.6.1"},
        {"+1.-2", {1, -2}, std::nullopt, "1.-2"},
        {"1.99999999999999999999x", {1, 0}, QStringLiteral("x"), "1.0-x"},  // a run too large counts as 0
        {"1.\u0663rc", {1, 0}, QStringLiteral("rc"), "1.0-rc"},             // numeric, not an ASCII digit
        {"99999999999999999999", {0}, QString(), "0-"},
        {"2025.11.12+nightly", {2025, 11, 12}, QStringLiteral("nightly"), "2025.11.12-nightly"},
    };
    for (const Case& c : cases) {
        const std::optional<YtDlpVersion> parsed = YtDlpVersion::parse(QString::fromUtf8(c.text));
        // Stops the test here, since the lines below dereference the optional.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(parsed->components, c.components) << c.text;
        EXPECT_EQ(parsed->prerelease, c.prerelease) << c.text;
        EXPECT_EQ(parsed->description(), QString::fromUtf8(c.printed)) << c.text;
    }
    // A version has to begin with a number once the whitespace and the v are gone, so a leading
    // dot, a lone dash or a plain word gives no version at all.
    for (const char* text : {"", "v", "  \n", "nightly", "v.1", ".1.2", "-"})
        EXPECT_FALSE(YtDlpVersion::parse(QString::fromUtf8(text)).has_value()) << text;
}

// Components compare as integers, which puts 2024.10.1 after 2024.9.30 although "10" sorts before
// "9" as text. A missing position counts as 0: 2024.08.06 is below 2024.08.06.1 because 0 < 1.
// When the numbers tie, a prerelease comes before the plain release.
TEST(YtDlpVersionText, OrdersByNumberThenPrerelease) {
    EXPECT_LT(v("2024.08.06"), v("2024.08.07"));
    EXPECT_LT(v("2024.08.06"), v("2024.08.06.1"));
    EXPECT_GT(v("2024.10.1"), v("2024.9.30"));
    EXPECT_LT(v("2024.08.06-rc1"), v("2024.08.06"));
    EXPECT_LT(v("1.2.3-alpha"), v("1.2.3-beta"));
    EXPECT_LT(v("-1.0"), v("0.5"));
    EXPECT_GE(v("2024.08.06"), v("2024.08.06-rc1"));
    EXPECT_LE(v("2023.03.04"), v("2023.3.4"));
    EXPECT_EQ(v("2023.03.04"), v("v2023.3.4"));

    // Equal positions, different lengths: neither less nor greater, yet not equal.
    EXPECT_FALSE(v("1.2") < v("1.2.0"));
    EXPECT_FALSE(v("1.2") > v("1.2.0"));
    EXPECT_NE(v("1.2"), v("1.2.0"));

    // Prereleases compare as text after canonical composition.
    EXPECT_FALSE(v("1.0-e\u0301") < v("1.0-\u00e9"));
    EXPECT_FALSE(v("1.0-\u00e9") < v("1.0-e\u0301"));
    // U+FFFF is the single UTF-16 unit FFFF, while U+1F600 is stored as a pair starting with D83D.
    // Comparing units would put the second one first; comparing scalar values gives FFFF < 1F600.
    EXPECT_LT(v("1.0-\uffff"), v("1.0-\U0001F600")) << "scalar values, not UTF-16 units";
}

// With nothing installed, any latest text counts as an update, even one that cannot be read.
// Otherwise both texts must parse and the installed version must be strictly lower, so the same
// version with a leading v offers nothing, and neither does a prerelease of the installed release.
TEST(YtDlpUpdater, UpdateIsAvailableOnlyForAnOlderReadableVersion) {
    struct Case {
        std::optional<QString> installed;
        const char* latest;
        bool available;
    };
    const Case cases[] = {
        {std::nullopt, "2024.08.06", true},
        {std::nullopt, "nightly", true},
        {QStringLiteral("2023.03.04"), "2024.08.06", true},
        {QStringLiteral("2023.03.04"), "v2023.03.04", false},
        {QStringLiteral("2024.08.06"), "2024.08.06-rc1", false},
        {QStringLiteral("2024.08.06"), "2023.12.30", false},
        {QStringLiteral("unknown build"), "2024.08.06", false},
        {QStringLiteral("2023.03.04"), "latest", false},
        {QStringLiteral("2023.03.04"), "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(YtDlpUpdater::isUpdateAvailable(c.installed, QString::fromUtf8(c.latest)), c.available)
            << c.installed.value_or(QStringLiteral("(none)")).toStdString() << " vs " << c.latest;
}

// The result is the path component that follows one named exactly "tag", so "tags" does not match.
// It is percent-decoded, turning %2B into a plus sign, and neither a trailing slash nor a query
// becomes part of it. When nothing follows "tag" the result is absent, not an empty string.
TEST(YtDlpUpdater, TagComesFromTheLastComponentAfterTag) {
    const auto tag = [](const char* url) { return YtDlpUpdater::tagFromRedirectURL(QUrl(QString::fromUtf8(url))); };
    EXPECT_EQ(tag("https://github.com/yt-dlp/yt-dlp/releases/tag/2024.08.06"), QStringLiteral("2024.08.06"));
    EXPECT_EQ(tag("https://github.com/yt-dlp/yt-dlp/releases/tag/v1.0%2Bbuild"), QStringLiteral("v1.0+build"));
    EXPECT_EQ(tag("http://127.0.0.1:8080/x/tag/2024.08.06/?q=1"), QStringLiteral("2024.08.06"));
    EXPECT_EQ(tag("https://github.com/yt-dlp/yt-dlp/releases/latest"), std::nullopt);
    EXPECT_EQ(tag("https://github.com/yt-dlp/yt-dlp/releases/tag"), std::nullopt);
    EXPECT_EQ(tag("https://github.com/yt-dlp/yt-dlp/releases/tag/"), std::nullopt);
    EXPECT_EQ(tag("https://github.com/tags/2024.08.06"), std::nullopt);
    EXPECT_EQ(tag(""), std::nullopt);
}

TEST(YtDlpUpdater, EndpointsDefaultToTheProjectsAddresses) {
    // The build tree's information file sets neither address.
    const YtDlpUpdater::ReleaseEndpoints endpoints = YtDlpUpdater::ReleaseEndpoints::fromBundle();
    EXPECT_EQ(endpoints.api, QUrl(QStringLiteral("https://api.github.com/repos/yt-dlp/yt-dlp/releases/latest")));
    EXPECT_EQ(endpoints.page, QUrl(QStringLiteral("https://github.com/yt-dlp/yt-dlp/releases/latest")));
    EXPECT_EQ(endpoints.timeout, std::chrono::seconds(10));
}

TEST(YtDlpUpdater, InstalledVersionAsksTheVerifiedEngine) {
    test::LogCapture log("app.quorvel.updater");
    const std::shared_ptr<ProcessRunning> runner = ProcessRunner::defaultRunner();

    // The engine staged into the build tree.
    const auto staged = YtDlpUpdater::installedVersion(std::nullopt, *runner);
    // The text tells a failure from a cancellation, and error() is read only when there is a
    // failure to describe.
    ASSERT_TRUE(staged.isOk()) << (staged.isFailure() ? staged.error().errorDescription().toStdString() : "cancelled");
    // The staged engine's version is not fixed by this test, so it only has to be readable.
    EXPECT_TRUE(YtDlpVersion::parse(staged.value()).has_value()) << staged.value().toStdString();
    EXPECT_TRUE(log.messages().empty());

    // echo ends its output with a newline, which the expected value lacks: the version comes back
    // trimmed.
    const ScriptedEngine engine("#!/bin/sh\necho '2024.08.06'\n");
    EXPECT_EQ(YtDlpUpdater::installedVersion(std::nullopt, *runner, {}, engine.context()).value(),
              QStringLiteral("2024.08.06"));
    // A given engine that the manifest vouches for is asked; any other is passed over.
    EXPECT_EQ(YtDlpUpdater::installedVersion(engine.path(), *runner, {}, engine.context()).value(),
              QStringLiteral("2024.08.06"));
    // The stranger sits outside the tool folder and prints a version that would stand out in the
    // result. It also creates a file named after itself with .ran appended, so the check at the
    // end shows that it was not even started, rather than run and then ignored.
    QTemporaryDir elsewhere;
    const QString stranger = elsewhere.filePath(QStringLiteral("yt-dlp"));
    ASSERT_TRUE(test::writeFile(stranger, "#!/bin/sh\ntouch \"$0.ran\"\necho 9999.1.1\n", true));
    EXPECT_EQ(YtDlpUpdater::installedVersion(stranger, *runner, {}, engine.context()).value(),
              QStringLiteral("2024.08.06"));
    EXPECT_FALSE(QFileInfo::exists(stranger + QStringLiteral(".ran")));
}

TEST(YtDlpUpdater, AFailedVersionQueryIsReturnedAndLoggedOnce) {
    const std::shared_ptr<ProcessRunning> runner = ProcessRunner::defaultRunner();
    // This script does start, but it writes to standard error and exits with 1. The query reports
    // that as launchFailed, which counts as the engine being down.
    const ScriptedEngine broken("#!/bin/sh\necho 'ImportError: no module named yt_dlp' >&2\nexit 1\n");
    {
        // The capture belongs to this block, so the count below covers this one query.
        test::LogCapture log("app.quorvel.updater");
        const auto version = YtDlpUpdater::installedVersion(std::nullopt, *runner, {}, broken.context());
        ASSERT_TRUE(version.isFailure());
        EXPECT_EQ(version.error().kind, YtDlpError::Kind::launchFailed);
        EXPECT_TRUE(version.error().isEngineDown());
        const auto lines = log.messages();
        // Fatal, because front() on an empty list would be undefined behaviour.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines.front().first, QtCriticalMsg);
        EXPECT_EQ(lines.front().second, version.error().errorDescription());
    }
    {
        // No engine in the tool folder at all.
        test::LogCapture log("app.quorvel.updater");
        YtDlpUpdater::VersionQueryContext empty = broken.context();
        QTemporaryDir nothing;
        // Only the search folder changes; the verifier is still the one from the broken engine's
        // context. With nothing to find there, the kind is binaryMissing instead of launchFailed.
        empty.locations.bundledFolders = {nothing.path()};
        const auto version = YtDlpUpdater::installedVersion(std::nullopt, *runner, {}, empty);
        ASSERT_TRUE(version.isFailure());
        EXPECT_EQ(version.error().kind, YtDlpError::Kind::binaryMissing);
        EXPECT_EQ(log.messages().size(), 1u);
    }
    {
        std::stop_source stop;
        // The stop is requested before the query begins. This engine would otherwise give a
        // failure, so a cancelled result shows that the stop takes precedence.
        stop.request_stop();
        EXPECT_TRUE(
            YtDlpUpdater::installedVersion(std::nullopt, *runner, stop.get_token(), broken.context()).isCancelled());
    }
}

namespace {

// The project's two addresses on a local server.
class ReleaseServer : public ::testing::Test {
protected:
    // These are the paths of the two default endpoints, so only the origin differs from the public
    // addresses.
    static constexpr char apiPath[] = "/repos/yt-dlp/yt-dlp/releases/latest";
    static constexpr char pagePath[] = "/yt-dlp/yt-dlp/releases/latest";

    // The default timeout leaves room for normal answers. The slow-answer test shortens it to 300
    // ms, and the stop test raises it to 60 s so that the timeout is not what ends the wait.
    YtDlpUpdater::ReleaseEndpoints endpoints(std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return {server.url(QString::fromLatin1(apiPath)), server.url(QString::fromLatin1(pagePath)), timeout};
    }
    void serveApi(int status, const QByteArray& body) {
        server.serveStatus(QString::fromLatin1(apiPath), status, {{"Content-Type", "application/json"}}, body);
    }
    // The page answers with a redirect to `location`, which answers 200.
    void servePageRedirect(const QString& location) {
        server.serveRedirect(QString::fromLatin1(pagePath), location, 302);
        server.serveStatus(location, 200, {{"Content-Type", "text/html"}}, "<html></html>");
    }
    // Both counts run on through a test until clearRequests() is called, so a second lookup in the
    // same test brings this one to 2.
    int apiRequests() const { return server.requestCount(QString::fromLatin1(apiPath)); }
    int pageRequests() const { return server.requestCount(QString::fromLatin1(pagePath)); }
    // Answers with a tag, but only once the test lets it (or after a minute).
    test::LocalHttpServer::Handler heldAnswer() {
        // The handler holds its own reference to the flag, which therefore lives as long as the
        // handler does. The flag is atomic because the test can set it while a handler is polling
        // it.
        return [released = released_](const test::HttpRequest&) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!*released && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return test::LocalHttpServer::bytesResponse(R"({"tag_name":"2024.08.06"})", "application/json");
        };
    }
    // GoogleTest calls this before it destroys the fixture. A handler still sleeping then sees the
    // flag at its next 10 ms check instead of holding on for up to a minute.
    void TearDown() override { *released_ = true; }

    std::shared_ptr<std::atomic<bool>> released_ = std::make_shared<std::atomic<bool>>(false);
    test::LocalHttpServer server;
};

using Release = std::optional<YtDlpUpdater::ReleaseInfo>;

// Wraps the tag in the optional that latestRelease() returns, so an empty tag stays distinct from
// no release.
Release tagged(const char* tag) {
    return YtDlpUpdater::ReleaseInfo{QString::fromUtf8(tag)};
}

}  // namespace

TEST_F(ReleaseServer, TheApiTagIsTakenAsPublished) {
    serveApi(200, R"({"url":"x","tag_name":"2024.08.06","name":"yt-dlp 2024.08.06","assets":[]})");
    // The page offers a different tag, so the result itself would reveal a lookup that used it.
    servePageRedirect(QStringLiteral("/yt-dlp/yt-dlp/releases/tag/1999.01.01"));
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), tagged("2024.08.06"));
    EXPECT_EQ(pageRequests(), 0);
    // value(0) gives a default request when none arrived, so the checks below fail instead of
    // reading past the end of the list.
    const test::HttpRequest request = server.requests(QString::fromLatin1(apiPath)).value(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.header("User-Agent"), "Quorvel");

    // Even an empty tag is an answer: the page is not asked.
    serveApi(200, R"({"tag_name":""})");
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), tagged(""));
    EXPECT_EQ(pageRequests(), 0);
}

TEST_F(ReleaseServer, AnApiAnswerWithoutATagFallsBackToThePagesRedirect) {
    servePageRedirect(QStringLiteral("/yt-dlp/yt-dlp/releases/tag/2024.08.07"));
    struct Case {
        int status;
        QByteArray body;
    };
    // Each row withholds a usable tag in its own way: an error status, a tag that is a number, an
    // array at the top level, an object without its closing brace, and an empty body. The page's
    // tag ends in 07, so it cannot be confused with the 06 visible in some of the bodies.
    const Case cases[] = {
        {404, R"({"message":"Not Found","documentation_url":"https://docs.example/rest"})"},
        {500, "<html><body>Internal Server Error</body></html>"},
        {200, R"({"tag_name":20240807})"},
        {200, R"(["tag_name","2024.08.06"])"},
        {200, R"({"tag_name":"2024.08.06")"},
        {200, ""},
    };
    for (const Case& c : cases) {
        serveApi(c.status, c.body);
        // Without this, the count and the first page request read below would include those of
        // earlier rows.
        server.clearRequests();
        EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), tagged("2024.08.07")) << c.status << " " << c.body.data();
        EXPECT_EQ(apiRequests(), 1);
        const test::HttpRequest page = server.requests(QString::fromLatin1(pagePath)).value(0);
        // The tag is in the redirect's URL, so the page is asked for headers and not for a body.
        EXPECT_EQ(page.method, "HEAD");
        EXPECT_EQ(page.header("User-Agent"), "Quorvel");
    }

    // A dropped connection is a transport failure, also answered by the page.
    server.serveNoResponse(QString::fromLatin1(apiPath));
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), tagged("2024.08.07"));
}

TEST_F(ReleaseServer, TheRedirectGivesATagOnlyFromATagLink) {
    serveApi(404, R"({"message":"Not Found"})");
    // The final page's status is not looked at.
    server.serveRedirect(QString::fromLatin1(pagePath), QStringLiteral("/r/tag/v2024.09.01"), 301);
    server.serveStatus(QStringLiteral("/r/tag/v2024.09.01"), 404);
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), tagged("v2024.09.01"));

    // The three targets have no "tag" component, one with nothing after it, and one with only a
    // slash after it.
    for (const QString& location : {QStringLiteral("/yt-dlp/yt-dlp/releases"), QStringLiteral("/releases/tag"),
                                    QStringLiteral("/releases/tag/")}) {
        servePageRedirect(location);
        EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), std::nullopt) << location.toStdString();
    }
    // A redirect loop is a failed request, whatever link it ended on.
    server.serveRedirect(QString::fromLatin1(pagePath), QStringLiteral("/loop/tag/2024.09.02"), 302);
    server.serveRedirect(QStringLiteral("/loop/tag/2024.09.02"), QStringLiteral("/loop/tag/2024.09.02"), 302);
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), std::nullopt);
    // No redirect at all: the page itself has no tag.
    server.serveStatus(QString::fromLatin1(pagePath), 200);
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), std::nullopt);
    // Both unreachable.
    server.serveStatus(QString::fromLatin1(pagePath), 500);
    server.serveNoResponse(QString::fromLatin1(pagePath));
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints()), std::nullopt);
}

TEST_F(ReleaseServer, SlowOrOversizedAnswersGiveNoRelease) {
    server.serveHandler(QString::fromLatin1(apiPath), heldAnswer());
    server.serveHandler(QString::fromLatin1(pagePath), heldAnswer());
    // The held answers carry a tag: none found means neither was waited for.
    EXPECT_EQ(YtDlpUpdater::latestRelease(endpoints(std::chrono::milliseconds(300))), std::nullopt);
    // One request each: a timed-out API call still leads to the page, and neither address is tried
    // twice.
    EXPECT_EQ(apiRequests(), 1);
    EXPECT_EQ(pageRequests(), 1);

    // A body past the cap is not read to its end.
    QByteArray huge = R"({"tag_name":"2024.08.06","padding":")";
    // The padding alone is as long as the cap, so the text around it pushes the body over. The
    // body is valid JSON with its tag at the front, and would give a release if it were read
    // whole.
    huge.append(QByteArray(YtDlpUpdater::maximumResponseBytes, 'x')).append(R"("})");
    serveApi(200, huge);
    servePageRedirect(QStringLiteral("/yt-dlp/yt-dlp/releases/latest/none"));
    // Calling the API step directly keeps the page's answer out of the result.
    EXPECT_EQ(YtDlpUpdater::latestReleaseViaAPI(endpoints()), std::nullopt);
}

TEST_F(ReleaseServer, RunsOnAWorkerThreadAndStopsWhenAsked) {
    serveApi(200, R"({"tag_name":"2024.08.06"})");
    Release fromWorker;
    // The join comes before the result is read, so the worker's write has finished and is visible
    // here.
    std::jthread([&] { fromWorker = YtDlpUpdater::latestRelease(endpoints()); }).join();
    EXPECT_EQ(fromWorker, tagged("2024.08.06"));

    server.serveHandler(QString::fromLatin1(apiPath), heldAnswer());
    // The page has a tag ready, so falling back after the stop would produce a release.
    servePageRedirect(QStringLiteral("/yt-dlp/yt-dlp/releases/tag/2024.08.07"));
    std::stop_source stop;
    // Starts with a value so that the absent result below has to come from the worker's
    // assignment.
    Release stopped = tagged("unset");
    // Declared after the variables it refers to. If the assertion below returns early, the
    // jthread's destructor joins the worker before those variables are destroyed.
    std::jthread worker(
        [&] { stopped = YtDlpUpdater::latestRelease(endpoints(std::chrono::seconds(60)), stop.get_token()); });
    // The first request came from the lookup above. Waiting for the second makes the stop arrive
    // while the API call is held open, not before it has begun.
    ASSERT_TRUE(test::waitUntil([&] { return apiRequests() == 2; }));
    stop.request_stop();
    worker.join();
    EXPECT_EQ(stopped, std::nullopt) << "the held answer carries a tag: the stop ended the wait";
    EXPECT_EQ(pageRequests(), 0) << "a stopped check asks nothing more";
}

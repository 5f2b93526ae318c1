/*
 * Checks how raw engine output becomes what the user reads and what the app decides. present()
 * turns a text into a summary, optional advice and the full detail, while isTerminal,
 * isRateLimited, isAgeGated and countsAgainstEngine answer separate questions about the same text
 * and may disagree with the summary. One table drives most of the checks, and its first rows are
 * used again by index in the engine test. Captured engine output, oversized texts and broken
 * Unicode cover what hand-written lines would miss.
 */
#include "DownloadErrorPresenter.h"
#include "EngineTestPrinting.h"
#include "TestSupport.h"
#include "YtDlpError.h"
#include "YtDlpService.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

using namespace quorvel;
using namespace quorvel::DownloadErrorPresenter;

namespace {

// No browser setting was passed at all. The age-gate rows expect the same answer for this and for
// an explicit "none": either way no sign-in was tried, so choosing a browser is still worth
// advising.
const std::optional<BrowserCookieSource> kNoBrowser = std::nullopt;
// A browser was already used for the attempt, which turns an age gate from something a setting can
// solve into a terminal failure.
const std::optional<BrowserCookieSource> kChrome = BrowserCookieSource::chrome;
const std::optional<BrowserCookieSource> kNone = BrowserCookieSource::none;

// Reserved for texts with nothing in them. A text that matches no rule is shown itself, put on one
// line and shortened if needed.
const char* const kUnknown = "The download failed for an unknown reason.";
const char* const kAgeGated = "This video is age-restricted or needs a signed-in account.";
// Advice for an age gate when no browser was tried; kSession takes its place once one was. The
// arrows are stored as UTF-8 bytes, so the tests decode these constants with fromUtf8 before
// comparing.
const char* const kConfigureBrowser =
    "Go to Settings \u2192 Browser Cookies & Authentication and select the browser where you are logged into YouTube.";
const char* const kSession = "Downloads that depend on a session can't be completed from here.";
// Goes with the summary that names the host and with the one that can only say "The video server".
const char* const kDnsAdvice =
    "Your current DNS can't resolve this host. Switch to automatic DNS (Settings \u2192 "
    "Network \u2192 your connection \u2192 IPv4 \u2192 DNS) and retry.";
// The general rate-limit wording. YouTube's own session limit has a different summary and advice,
// spelled out in its table rows.
const char* const kRateLimiting = "The site is rate-limiting requests from this network.";
const char* const kRateLimitingAdvice =
    "Waiting a while usually clears it. Channel auto-queueing makes it more likely.";
const char* const kReach = "Couldn't reach the site.";
// Shared by two summaries: a site that could not be reached and a connection that broke during the
// transfer.
const char* const kReachAdvice = "Check your connection, or try again shortly.";
const char* const kDropping = "The connection to the site kept dropping.";

// One engine text with everything that must follow from it. The presentation and the verdicts are
// listed separately because they don't follow from each other: a text with both an age gate and a
// DNS failure is presented as DNS, yet is still age-gated, and terminal once a browser was tried.
struct Case {
    const char* text;
    // Goes to present() and isTerminal(). The other two checks take the text alone.
    std::optional<BrowserCookieSource> browser;
    const char* summary;
    const char* advice;  // nullptr: none
    // Whether another attempt is pointless. A private, removed or DRM-protected video is terminal,
    // while a 404 or a refused request is not.
    bool terminal;
    // Narrower than the rate-limit summary: "API rate limit exceeded" and the "not a bot" page get
    // that summary, but do not count as a limit here.
    bool rateLimited;
    // Depends on the text, not on the browser, so it stays true after a sign-in was tried.
    bool ageGated;
};

// Texts marked (real) are what Debian's yt-dlp printed against a local server.
const Case kCases[] = {
    // (real) 404 page: the not-found rule comes before the unreachable-site rule's "unable to download webpage"
    {"ERROR: [generic] None: Unable to download webpage: HTTP Error 404: File not found (caused by <HTTPError 404: "
     "'File not found'>); please report this issue on  https://github.com/yt-dlp/yt-dlp/issues?q= , filling out the "
     "appropriate issue template. Confirm you are on the latest version using  yt-dlp -U",
     kNoBrowser, "The video wasn't found (404).", nullptr, false, false, false},
    // (real)
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno 111] Connection refused> (caused by "
     "URLError(ConnectionRefusedError(111, 'Connection refused')))",
     kNoBrowser, kReach, kReachAdvice, false, false, false},
    // (real) name resolution on Linux: no quoted host name, so "The video server"
    {"ERROR: [generic] None: Unable to download webpage: <urlopen error [Errno -2] Name or service not known> (caused "
     "by URLError(gaierror(-2, 'Name or service not known')))",
     kNoBrowser, "The video server's address couldn't be found.", kDnsAdvice, false, false, false},
    // (real)
    {"ERROR: Unsupported URL: http://127.0.0.1:18765/", kNoBrowser, "This link isn't a video this app can read.",
     "Direct links to a single media file work; most site pages do not.", true, false, false},
    // (real)
    {"ERROR: [generic] clip: Requested format is not available. Use --list-formats for a list of available formats",
     kNoBrowser, "That quality isn't available for this video.", "Try a different quality, or Best.", false, false,
     false},

    // DNS: a quoted host name; candidates with a space or "/" are skipped
    {"curl: (6) Could not resolve host 'media.example.com'", kNoBrowser,
     "media.example.com's address couldn't be found.", kDnsAdvice, false, false, false},
    {"'a b.c' then '/x.y' then 'cdn.example.org': NXDOMAIN", kNoBrowser, "cdn.example.org's address couldn't be found.",
     kDnsAdvice, false, false, false},
    // an apostrophe pairs with the next quote and shifts the pairs
    {"can't reach 'host.example': temporary failure in name resolution", kNoBrowser,
     "The video server's address couldn't be found.", kDnsAdvice, false, false, false},
    // DNS wins over the age gate in the presentation, not in the verdict
    {"Sign in to confirm your age. failed to resolve 'www.youtube.com'", kChrome,
     "www.youtube.com's address couldn't be found.", kDnsAdvice, true, false, true},

    // age gate: the advice and the verdict depend on whether a browser was tried
    {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.", kNoBrowser,
     kAgeGated, kConfigureBrowser, false, false, true},
    {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.", kNone,
     kAgeGated, kConfigureBrowser, false, false, true},
    {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.", kChrome,
     kAgeGated, kSession, true, false, true},
    {"Confirm you\u2019re over 18", kNoBrowser, kAgeGated, kConfigureBrowser, false, false, true},
    {"CONFIRM YOU'RE OVER 18", kNoBrowser, kAgeGated, kConfigureBrowser, false, false, true},
    {"confirm youre over 18", kNoBrowser, kAgeGated, kConfigureBrowser, false, false, true},
    {"confirm you_re over 18", kNoBrowser, kAgeGated, kConfigureBrowser, false, false, true},
    {"confirm you\nre over 18", kNoBrowser, "confirm you re over 18", nullptr, false, false, false},
    {"confirm you are over 18", kNoBrowser, "confirm you are over 18", nullptr, false, false, false},
    {"This is an age-restricted video", kNoBrowser, kAgeGated, kConfigureBrowser, false, false, true},

    // a private video is always the private rule; the signed-in-account rule only
    // through "sign in if you"
    {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video", kNoBrowser,
     "This video is private.", "Only the uploader or people they have shared it with can watch it.", true, false,
     false},
    {"ERROR: [youtube] abc: Sign in if you've been granted access to this video", kNoBrowser,
     "This video needs a signed-in account.", nullptr, false, false, false},

    // rate limits: the site's rate limiting comes before the HTTP 429 rule; only
    // some markers count as a limit
    {"ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests", kNoBrowser, kRateLimiting,
     kRateLimitingAdvice, false, true, false},
    {"429 too many requests", kNoBrowser, kRateLimiting, kRateLimitingAdvice, false, true, false},
    {"got HTTP ERROR 429", kNoBrowser, "Too many requests \u2014 the site asked us to slow down.",
     "Wait a few minutes before trying again.", false, true, false},
    {"API rate limit exceeded", kNoBrowser, kRateLimiting, kRateLimitingAdvice, false, false, false},
    // the words alone count as a limit, without the status number
    {"ERROR: [site] abc: Too Many Requests, slow down", kNoBrowser, kRateLimiting, kRateLimitingAdvice, false, true,
     false},
    {"ERROR: [youtube] abc: Sign in to confirm you\u2019re not a bot", kNoBrowser, kRateLimiting, kRateLimitingAdvice,
     false, false, false},
    {"ERROR: [youtube] abc: This content isn\u2019t available, try again later.", kNoBrowser,
     "YouTube is temporarily limiting downloads from this network.",
     "This usually lifts within an hour. Wait before trying again; each new attempt can extend the limit.", false, true,
     false},
    {"Your session has been rate-limited by YouTube for up to an hour", kNoBrowser,
     "YouTube is temporarily limiting downloads from this network.",
     "This usually lifts within an hour. Wait before trying again; each new attempt can extend the limit.", false, true,
     false},

    // the remaining rules, in table order
    {"ERROR: This video is DRM protected", kNoBrowser, "This video is DRM-protected and can't be downloaded.",
     "DRM-protected streams can never be extracted, by any downloader.", true, false, false},
    {"Join this channel to get access to members-only content", kNoBrowser, "This video is for channel members only.",
     "It becomes downloadable once your membership includes it.", true, false, false},
    {"ERROR: [youtube] abc: Video unavailable. This video has been removed by the uploader", kNoBrowser,
     "This video is no longer available.", nullptr, true, false, false},
    {"The uploader has not made this video available in your country", kNoBrowser,
     "This video is blocked in your region.", nullptr, true, false, false},
    {"ERROR: Postprocessing: ffprobe and ffmpeg not found. Please install or provide the path", kNoBrowser,
     "Sponsor segments could not be cut.",
     "The helper that trims them is missing from this build. The full video was kept.", false, false, false},
    {"ERROR: Postprocessing: Conversion failed! ffmpeg exited with code 1", kNoBrowser,
     "The video downloaded but couldn't be processed.", "This is usually a codec the bundled FFmpeg can't handle.",
     false, false, false},
    {"ERROR: unable to download video data: HTTP Error 403: Forbidden", kNoBrowser,
     "The site refused the request (403).", "Often means the extractor needs an update.", false, false, false},
    {"ERROR: [Errno 101] Network is unreachable", kNoBrowser, kReach, kReachAdvice, false, false, false},
    // a transfer cut short: bytes missing, the connection reset or closed, a read left incomplete
    {"Download failed on both attempts. Last error: ERROR: [download] Got error: Downloaded 431302 bytes, expected "
     "431473 bytes. Giving up after 10 retries",
     kNoBrowser, kDropping, kReachAdvice, false, false, false},
    {"ERROR: unable to download video data: <urlopen error [Errno 104] Connection reset by peer>", kNoBrowser,
     kDropping, kReachAdvice, false, false, false},
    {"ERROR: [download] Got error: IncompleteRead(4096 bytes read, 8192 more expected)", kNoBrowser, kDropping,
     kReachAdvice, false, false, false},
    {"ERROR: ('Connection aborted.', RemoteDisconnected('Remote end closed connection without response'))", kNoBrowser,
     kDropping, kReachAdvice, false, false, false},
    {"ERROR: The read operation timed out", kNoBrowser, "The site took too long to respond.",
     "Try again, or pick a lower quality.", false, false, false},
    {"Engine failed to launch: exec format error", kNoBrowser, "The extraction engine is missing or won't start.",
     "Reinstall the app, or update it from Settings.", false, false, false},

    // nothing recognised: the text itself, on one line
    {"  something odd\n\n\t happened \t\r\n", kNoBrowser, "something odd happened", nullptr, false, false, false},
};

TEST(DownloadErrorPresenter, classificationTable) {
    for (const Case& c : kCases) {
        const QString text = QString::fromUtf8(c.text);
        SCOPED_TRACE(c.text);
        const Presentation p = present(text, c.browser);
        EXPECT_EQ(p.summary, QString::fromUtf8(c.summary));
        // Missing advice must be an absent value, not an empty string.
        EXPECT_EQ(p.advice, c.advice ? std::optional<QString>(QString::fromUtf8(c.advice)) : std::nullopt);
        // The detail keeps the inner line breaks and loses only the white space at its ends. For
        // the last row the summary is "something odd happened", while the detail still has the
        // blank line and the tab between the words.
        EXPECT_EQ(p.detail, text.trimmed());
        // Given the same browser as present(), so that "can't be completed from here" and the
        // verdict that a retry is pointless appear together.
        EXPECT_EQ(isTerminal(text, c.browser), c.terminal);
        EXPECT_EQ(isRateLimited(text), c.rateLimited);
        EXPECT_EQ(isAgeGated(text), c.ageGated);
    }
}

// A failure counts against the engine unless it is recognised as the fault of the link, the video
// or the connection. Unknown texts and even an empty one therefore count, which is why the table
// ends with both.
TEST(DownloadErrorPresenter, onlyFailuresThatSaySomethingAboutTheEngineCountAgainstIt) {
    // The kCases rows are picked by position, 0 to 4. A row inserted above them would silently
    // pair these expectations with other texts, so new rows belong further down.
    const struct {
        const char* text;
        bool counts;
    } cases[] = {
        // a typo, a site page, a gone or gated video, an unreachable site: not the engine
        {kCases[0].text, false},  // (real) 404
        {kCases[1].text, false},  // (real) connection refused
        {kCases[2].text, false},  // (real) no such host
        {kCases[3].text, false},  // (real) unsupported URL
        {"ERROR: [youtube] abc: Private video. Sign in if you've been granted access to this video", false},
        {"ERROR: [youtube] abc: Video unavailable. This video has been removed by the uploader", false},
        {"Join this channel to get access to members-only content", false},
        {"The uploader has not made this video available in your country", false},
        {"ERROR: This video is DRM protected", false},
        {"ERROR: [youtube] abc: Sign in to confirm your age. This video may be inappropriate for some users.", false},
        {"ERROR: [Errno 101] Network is unreachable", false},
        // what an engine update or a working engine would change
        {kCases[4].text, true},  // (real) requested format is not available
        {"ERROR: unable to download video data: HTTP Error 403: Forbidden", true},
        {"ERROR: [youtube] abc: Sign in to confirm you\u2019re not a bot", true},
        {"ERROR: Unable to download webpage: HTTP Error 429: Too Many Requests", true},
        {"ERROR: The read operation timed out", true},
        // a transfer cut short, as a time-out does
        {"ERROR: [download] Got error: Downloaded 431302 bytes, expected 431473 bytes. Giving up after 10 retries",
         true},
        {"ERROR: Postprocessing: Conversion failed! ffmpeg exited with code 1", true},
        {"Engine failed to launch: exec format error", true},
        {"ERROR: [youtube] abc: nsig extraction failed: Some formats may be missing", true},
        {"", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // No browser is passed: an age gate is the video's doing whether or not a sign-in was
        // tried.
        EXPECT_EQ(countsAgainstEngine(QString::fromUtf8(c.text)), c.counts);
    }

    // A read's failure is judged on the engine's own words, never on our sentence.
    using YtDlpService::YtDlpError;
    // Refused as a link, so it tells nothing about the engine. The next check reaches the same
    // answer from the engine's own "Unsupported URL" text.
    EXPECT_FALSE(YtDlpError::unsupportedLink().countsAgainstEngine());
    EXPECT_FALSE(YtDlpError::extractionFailed(QString::fromUtf8(kCases[3].text)).countsAgainstEngine());
    // No rule knows this text, so it falls to the default and counts. A site change that the
    // engine can't follow yet shows up in this way.
    EXPECT_TRUE(YtDlpError::extractionFailed(QStringLiteral("ERROR: [youtube] abc: Unable to extract player"))
                    .countsAgainstEngine());
    EXPECT_TRUE(YtDlpError::invalidMetadata({}).countsAgainstEngine())
        << "our sentence names private and age-restricted videos, the engine's output was unreadable";
    // A missing engine or one that won't start counts by its kind, although the launch error's
    // text alone, "exec format error", says little.
    EXPECT_TRUE(YtDlpError::binaryMissing().countsAgainstEngine());
    EXPECT_TRUE(YtDlpError::launchFailed(QStringLiteral("exec format error")).countsAgainstEngine());
}

// (real) What the engine printed when the server cut every transfer short, and
// when it closed the connection right after the headers, as the job runner
// words a download that failed on both attempts: a sentence and the way out,
// none of the engine's words but in the detail.
TEST(DownloadErrorPresenter, anInterruptedTransferIsAConnectionThatKeptDropping) {
    for (const char* capture : {"ytdlp-connection-drop-failed", "ytdlp-connection-drop-no-data"}) {
        SCOPED_TRACE(capture);
        const QString folder = test::sourceDir() + "/tests/fixtures/captured/" + QLatin1String(capture);
        // Takes both output streams, as the engine left them, and reduces them to the part worth
        // quoting.
        const QString tail =
            YtDlpService::redactedTail(QString::fromUtf8(test::readFile(folder + ".stderr.txt")),
                                       QString::fromUtf8(test::readFile(folder + ".stdout.txt")), 1000);
        // The message below is built on this tail. If it did not start at the engine's error line,
        // the checks after it would test a text of another shape.
        ASSERT_TRUE(tail.startsWith(QStringLiteral("ERROR: "))) << tail.toStdString();
        // The prefix must not hide the rule's marker: the summary is still chosen from the
        // engine's words that follow it.
        const QString message = QStringLiteral("Download failed on both attempts. Last error: ") + tail;
        const Presentation p = present(message, std::nullopt);
        EXPECT_EQ(p.summary, QString::fromUtf8(kDropping));
        EXPECT_EQ(p.advice, QString::fromUtf8(kReachAdvice));
        // The detail keeps the prefix too, so the user can see that both attempts failed.
        EXPECT_EQ(p.detail, message);
        // Judged on the bare tail, without the sentence about both attempts, since that is the
        // text at hand while a second attempt is still to be decided.
        EXPECT_FALSE(isTerminal(tail, std::nullopt)) << "a second attempt and Retry may get through";
    }
}

TEST(DownloadErrorPresenter, aBrowserWithoutASignInIsNamedWithTheWayOut) {
    // (real) the engine's traceback when HOME holds no Firefox profile
    const QString firefox = QString::fromUtf8(
        test::readFile(test::sourceDir() + "/tests/fixtures/captured/ytdlp-cookies-no-firefox.stderr.txt"));
    // Makes sure the capture was read and still holds the traceback; otherwise the first case
    // would fail for a reason unrelated to the presenter.
    ASSERT_TRUE(firefox.contains(QStringLiteral("FileNotFoundError")));
    const struct {
        QString text;
        const char* browser;
    } cases[] = {
        {firefox, "Firefox"},
        {QStringLiteral(
             "FileNotFoundError: could not find chrome cookies database in \"/home/u/.config/google-chrome\""),
         "Google Chrome"},
        {QStringLiteral(
             "FileNotFoundError: could not find edge cookies database in \"/home/u/.config/microsoft-edge\""),
         "Microsoft Edge"},
        {QStringLiteral("FileNotFoundError: could not find opera cookies database in \"/home/u/.config/opera\""),
         "Opera"},
    };
    // The texts name the browser in different ways: the Chromium family by its lower-case key, as
    // in "could not find edge cookies database", which must come out as the product name
    // "Microsoft Edge".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.browser);
        // Firefox is passed for all four texts, yet the summary must name the browser found in the
        // text. A presenter that used the setting would fail from the second case on.
        const Presentation p = present(c.text, BrowserCookieSource::firefox);
        EXPECT_EQ(p.summary, QStringLiteral("No %1 sign-in found on this computer \u2014 choose another browser in "
                                            "Settings")
                                 .arg(QString::fromUtf8(c.browser)));
        // The summary already says to choose another browser, so advice would repeat it.
        EXPECT_EQ(p.advice, std::nullopt);
        EXPECT_EQ(p.detail, c.text.trimmed());
        EXPECT_TRUE(isTerminal(c.text, BrowserCookieSource::firefox)) << "another attempt finds no profile either";
        // A missing sign-in is a matter of the user's settings; updating the engine would not
        // change it.
        EXPECT_FALSE(countsAgainstEngine(c.text));
    }
}

TEST(DownloadErrorPresenter, emptyTextHasNoDetail) {
    // A null string, and one made of white space alone, including the Unicode line separator
    // U+2028, which a check for plain spaces and line feeds would take for content.
    for (const QString& text : {QString(), QStringLiteral(" \n\t\r\n \u2028")}) {
        // Both optional parts are absent. In particular the detail is not an empty string, which
        // could show up as an empty details area.
        EXPECT_EQ(present(text, kNoBrowser), (Presentation{QString::fromUtf8(kUnknown), std::nullopt, std::nullopt}));
        // Checked with a browser set, the stricter setting for age gates: without any text there
        // is no ground to rule out another attempt.
        EXPECT_FALSE(isTerminal(text, kChrome));
    }
}

// Counts characters as a reader sees them. The finder starts at 0, returns the position after each
// grapheme and then -1, so "ab" gives 1, 2, -1 and a count of 2, while an "e" with a combining
// accent counts once.
qsizetype graphemes(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0) ++n;
    return n;
}

TEST(DownloadErrorPresenter, longUnknownTextsKeepTheirTail) {
    QString text;
    // On one line this comes to about 1000 characters, far over the limit. The end is kept because
    // the last line of such output usually says what went wrong.
    for (int i = 0; i < 40; ++i) text += QStringLiteral("  line %1 of an odd failure\n\n").arg(i);
    const QString summary = present(text, kNoBrowser).summary;
    EXPECT_TRUE(summary.startsWith(QStringLiteral("\u2026")));
    EXPECT_TRUE(summary.endsWith(QStringLiteral("line 39 of an odd failure")));
    EXPECT_FALSE(summary.contains(u'\n'));
    EXPECT_EQ(graphemes(summary), 141);

    // Characters are counted as the user sees them: a flag or an accented letter
    // built from two code points is one.
    const QString flags = QStringLiteral("\U0001F1E9\U0001F1EA").repeated(200);
    // Each flag is two code points and each of those two UTF-16 units, so a flag is 4 units long.
    // Cutting by units would keep only 35 flags, or split one into a stray letter symbol.
    const QString flagSummary = condensedTail(flags, 140);
    EXPECT_EQ(graphemes(flagSummary), 141);
    // The ellipsis is 1 unit and 140 whole flags are 560, which gives 561.
    EXPECT_EQ(flagSummary.size(), 1 + 140 * 4);
    const QString accents = QStringLiteral("e\u0301").repeated(140);
    // Exactly 140 characters in 280 units is within the limit, so the text comes back unchanged
    // and without an ellipsis.
    EXPECT_EQ(condensedTail(accents, 140), accents);
}

TEST(DownloadErrorPresenter, hostileTextsAreClassifiedWhole) {
    // About a million apostrophes are as many quote pairs with nothing between them. The host
    // search must get through them in reasonable time and find no name, and the DNS marker at the
    // very end must still be seen.
    const QString megabyte(1 << 20, u'\'');
    EXPECT_EQ(present(megabyte + QStringLiteral(" nxdomain"), kNoBrowser).summary,
              QStringLiteral("The video server's address couldn't be found."));
    // Two bytes that are not UTF-8 and a sequence cut off at the end. Decoding replaces them, and
    // the words in between must still match the 404 rule.
    const QString invalid = QString::fromUtf8("\xff\xfe HTTP Error 404 \xc3");
    EXPECT_EQ(present(invalid, kNoBrowser).summary, QStringLiteral("The video wasn't found (404)."));
    // The unpaired surrogate sits where the apostrophe of "you're" would be, the one place where
    // the age-gate pattern accepts varying characters.
    const QString lone = QStringLiteral("confirm you") + QChar(0xDC00) + QStringLiteral("re over");
    isAgeGated(lone);  // an invalid UTF-16 text must not trip the pattern engine
    const QString tail = present(QString(1 << 20, u'x') + QChar(0xD800), kNoBrowser).summary;
    // Measured in UTF-16 units: one for the ellipsis and 140 for the text make 141, which leaves
    // one to spare for how the broken last character is handled.
    EXPECT_LE(tail.size(), 142);
}

TEST(DownloadErrorPresenter, trimFailureMessage) {
    const QString kept = QStringLiteral("/home/me/Videos/clip.mp4");
    // A blank reason is replaced by a general sentence, so the message never opens with white
    // space or with nothing before the kept path.
    EXPECT_EQ(trimFailureMessage(QStringLiteral(" \n "), kept),
              QStringLiteral("The trim step failed. The full download was kept at /home/me/Videos/clip.mp4. Use "
                             "Retry Trim to try cutting it again without downloading it again."));
    // The reason is put on one line and joined to the next sentence by a single space, with its
    // own words and punctuation left as they are.
    EXPECT_EQ(trimFailureMessage(
                  QStringLiteral("Trim failed (stream copy). ffmpeg said:\n  out.mp4: Invalid argument\n"), kept),
              QStringLiteral("Trim failed (stream copy). ffmpeg said: out.mp4: Invalid argument The full download was "
                             "kept at /home/me/Videos/clip.mp4. Use Retry Trim to try cutting it again without "
                             "downloading it again."));
    // The reason obeys the same limit as a summary: of 300 characters the last 140 remain behind
    // an ellipsis. The path is added after shortening, so it is always shown in full.
    const QString longReason = QString(300, u'r');
    EXPECT_TRUE(trimFailureMessage(longReason, kept)
                    .startsWith(QStringLiteral("\u2026") + QString(140, u'r') + QStringLiteral(" The full download")));
}

}  // namespace

/*
 * Turns the raw text of a failed download into a summary, optional advice and the text itself, and
 * answers yes-or-no questions about the same text. Special cases (a browser without a cookie
 * database, name resolution, the age gate) are tested ahead of an ordered table of substring
 * rules, and text that nothing recognises is shortened to its tail. The questions reuse these
 * detectors, so a changed marker or rule can alter both the wording and the decisions. The tables
 * and patterns are built on first use and stay constant afterwards.
 */
#include "DownloadErrorPresenter.h"

#include "Graphemes.h"

#include <QRegularExpression>
#include <QStringList>

#include <vector>

namespace quorvel::DownloadErrorPresenter {

namespace {

// One row of the table: if the lower-cased text contains one of `matches`, the row supplies the
// wording and the two flags.
struct Rule {
    // A capital letter in an entry would keep it from ever matching, because the text is
    // lower-cased before the search.
    QStringList matches;  // lower case; plain substrings
    QString summary;
    std::optional<QString> advice;
    // What isTerminal answers when this is the first row to match.
    bool terminal;
    // False when the text blames the video, the link or the network, not the engine.
    bool blamesEngine = true;
};

const QString& ageGatedSummary() {
    static const QString text = QStringLiteral("This video is age-restricted or needs a signed-in account.");
    return text;
}

// Also the markers of the age-gate rule, in the same order.
const QStringList& ageGatedMarkers() {
    // An entry containing ".?" is treated as a pattern by ageGatedPatterns; the others are plain
    // text. Entries must be lower case, since isAgeGated searches a lower-cased copy.
    static const QStringList markers = {
        QStringLiteral("sign in to confirm your age"),
        QStringLiteral("age-restricted"),
        QStringLiteral("age restricted"),
        QStringLiteral("confirm you.?re over"),
        QStringLiteral("incomplete youtube account"),
        QStringLiteral("inappropriate for some users"),
        QStringLiteral("sign in to confirm you\u2019re over 18"),
    };
    return markers;
}

// Shared by the rule table and isRateLimited, so an entry added here affects both. The last two
// differ only in the apostrophe, straight or typographic, because the search is literal.
const QStringList& rateLimitedYouTubeMarkers() {
    static const QStringList markers = {
        QStringLiteral("rate-limited by youtube"),
        QStringLiteral("session has been rate-limited"),
        QStringLiteral("content isn't available, try again later"),
        QStringLiteral("content isn\u2019t available, try again later"),
    };
    return markers;
}

// Order matters, since firstRule stops at the first row that matches. "rate-limited by youtube"
// also contains "rate-limit", so the YouTube row has to precede the general one. Likewise "unable
// to download webpage: http error 403" gets the 403 wording only because that row comes before the
// connection row. A row that leaves out the last field counts against the engine.
const std::vector<Rule>& rules() {
    static const std::vector<Rule> table = {
        {{QStringLiteral("drm protected"), QStringLiteral("drm-protected"), QStringLiteral("protected by drm"),
          QStringLiteral("drm protection")},
         QStringLiteral("This video is DRM-protected and can't be downloaded."),
         QStringLiteral("DRM-protected streams can never be extracted, by any downloader."),
         true,
         false},
        {{QStringLiteral("private video"), QStringLiteral("this video is private"),
          QStringLiteral("account associated with this video has been terminated")},
         QStringLiteral("This video is private."),
         QStringLiteral("Only the uploader or people they have shared it with can watch it."),
         true,
         false},
        {{QStringLiteral("members-only"), QStringLiteral("members only"), QStringLiteral("join this channel")},
         QStringLiteral("This video is for channel members only."),
         QStringLiteral("It becomes downloadable once your membership includes it."),
         true,
         false},
        {ageGatedMarkers(), ageGatedSummary(),
         QStringLiteral("Downloads that depend on a session can't be completed from here."), false, false},
        {rateLimitedYouTubeMarkers(), QStringLiteral("YouTube is temporarily limiting downloads from this network."),
         QStringLiteral("This usually lifts within an hour. Wait before trying again; each new attempt can extend "
                        "the limit."),
         false},
        {{QStringLiteral("sign in to confirm you.?re not a bot"), QStringLiteral("not a bot"),
          QStringLiteral("too many requests"), QStringLiteral("rate-limit"), QStringLiteral("rate limit")},
         QStringLiteral("The site is rate-limiting requests from this network."),
         QStringLiteral("Waiting a while usually clears it. Channel auto-queueing makes it more likely."),
         false},
        {{QStringLiteral("private video"), QStringLiteral("sign in if you")},
         QStringLiteral("This video needs a signed-in account."),
         std::nullopt,
         false,
         false},
        {{QStringLiteral("has been removed"), QStringLiteral("video unavailable"),
          QStringLiteral("this video is no longer available"), QStringLiteral("account associated with this video")},
         QStringLiteral("This video is no longer available."),
         std::nullopt,
         true,
         false},
        {{QStringLiteral("available in your country"), QStringLiteral("blocked it in your country"),
          QStringLiteral("not available in your country"), QStringLiteral("geo restricted"),
          QStringLiteral("geo-restricted"), QStringLiteral("not available from your location"),
          QStringLiteral("geo blocked")},
         QStringLiteral("This video is blocked in your region."),
         std::nullopt,
         true,
         false},
        {{QStringLiteral("unsupported url"), QStringLiteral("no suitable extractor")},
         QStringLiteral("This link isn't a video this app can read."),
         QStringLiteral("Direct links to a single media file work; most site pages do not."),
         true,
         false},
        {{QStringLiteral("requested format is not available"), QStringLiteral("no video formats found"),
          QStringLiteral("only images are available")},
         QStringLiteral("That quality isn't available for this video."),
         QStringLiteral("Try a different quality, or Best."),
         false},
        {{QStringLiteral("ffprobe")},
         QStringLiteral("Sponsor segments could not be cut."),
         QStringLiteral("The helper that trims them is missing from this build. The full video was kept."),
         false},
        {{QStringLiteral("ffmpeg"), QStringLiteral("avconv"), QStringLiteral("libx264")},
         QStringLiteral("The video downloaded but couldn't be processed."),
         QStringLiteral("This is usually a codec the bundled FFmpeg can't handle."),
         false},
        {{QStringLiteral("http error 404"), QStringLiteral("404 not found")},
         QStringLiteral("The video wasn't found (404)."),
         std::nullopt,
         false,
         false},
        {{QStringLiteral("http error 403"), QStringLiteral("403 forbidden"), QStringLiteral("access denied")},
         QStringLiteral("The site refused the request (403)."),
         QStringLiteral("Often means the extractor needs an update."),
         false},
        {{QStringLiteral("http error 429"), QStringLiteral("429 too many requests")},
         QStringLiteral("Too many requests \u2014 the site asked us to slow down."),
         QStringLiteral("Wait a few minutes before trying again."),
         false},
        {{QStringLiteral("unable to download webpage"), QStringLiteral("connection refused"),
          QStringLiteral("network is unreachable")},
         QStringLiteral("Couldn't reach the site."),
         QStringLiteral("Check your connection, or try again shortly."),
         false,
         false},
        // A transfer the server or the network cut short, again and again.
        {{QStringLiteral("bytes, expected"), QStringLiteral("did not get any data blocks"),
          QStringLiteral("connection reset"), QStringLiteral("connection aborted"), QStringLiteral("connection broken"),
          QStringLiteral("remote end closed connection"), QStringLiteral("incompleteread"),
          QStringLiteral("incomplete read")},
         QStringLiteral("The connection to the site kept dropping."),
         QStringLiteral("Check your connection, or try again shortly."),
         false},
        {{QStringLiteral("timed out"), QStringLiteral("timeout"), QStringLiteral("read timed out")},
         QStringLiteral("The site took too long to respond."),
         QStringLiteral("Try again, or pick a lower quality."),
         false},
        {{QStringLiteral("video library not found"), QStringLiteral("failed to launch")},
         QStringLiteral("The extraction engine is missing or won't start."),
         QStringLiteral("Reinstall the app, or update it from Settings."),
         false},
    };
    return table;
}

// Kept out of the rule table because the wording includes the host name taken from the text, which
// a fixed row cannot hold.
const QStringList& dnsMarkers() {
    static const QStringList markers = {
        QStringLiteral("failed to resolve"),         QStringLiteral("nodename nor servname"),
        QStringLiteral("name or service not known"), QStringLiteral("temporary failure in name resolution"),
        QStringLiteral("could not resolve host"),    QStringLiteral("nxdomain"),
    };
    return markers;
}

// Case-sensitive, so the caller must pass lower-cased text. An empty marker would match every
// text.
bool containsAny(const QString& lowered, const QStringList& markers) {
    for (const QString& marker : markers)
        if (lowered.contains(marker)) return true;
    return false;
}

// The pointer refers to the static table and stays valid for the rest of the run; null means that
// no row matches.
const Rule* firstRule(const QString& lowered) {
    for (const Rule& rule : rules())
        if (containsAny(lowered, rule.matches)) return &rule;
    return nullptr;
}

// No value and the explicit choice of none mean the same here: there is no browser to take a
// session from.
bool browserChosen(std::optional<BrowserCookieSource> browserCookies) {
    return browserCookies && *browserCookies != BrowserCookieSource::none;
}

// The age-gate markers with ".?" as patterns, compiled once; an unusable one is
// kept invalid and never matches.
const std::vector<std::optional<QRegularExpression>>& ageGatedPatterns() {
    // Has one entry for each marker, at the same index, because isAgeGated walks both lists
    // together. An empty entry tells it to search for the marker as plain text.
    static const std::vector<std::optional<QRegularExpression>> patterns = [] {
        std::vector<std::optional<QRegularExpression>> list;
        for (const QString& marker : ageGatedMarkers()) {
            // "confirm you.?re over" takes this path to a pattern, so it accepts "you're", "youre"
            // and the typographic apostrophe alike.
            if (!marker.contains(QLatin1StringView(".?"))) {
                list.emplace_back();
                continue;
            }
            // (*ANY): "." then stops at every kind of line break, not only LF.
            QRegularExpression re(QStringLiteral("(*ANY)") + marker, QRegularExpression::CaseInsensitiveOption);
            re.optimize();
            list.emplace_back(std::move(re));
        }
        return list;
    }();
    return patterns;
}

// Takes a single UTF-16 unit, which is enough because all of these characters lie in the basic
// plane.
bool isLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

bool isSpaceOrTab(QChar c) {
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Puts the text on one line: each line is trimmed, blank ones are dropped and the rest are joined
// by single spaces. "a", CRLF, "  b " becomes "a b"; the empty line between CR and LF adds
// nothing. Spaces inside a line are kept.
QString lineJoined(const QString& text) {
    QString joined;
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && !isLineBreak(text.at(end))) ++end;
        qsizetype b = i;
        qsizetype e = end;
        while (b < e && isSpaceOrTab(text.at(b))) ++b;
        while (e > b && isSpaceOrTab(text.at(e - 1))) --e;
        if (e > b) {
            if (!joined.isEmpty()) joined.append(u' ');
            joined.append(QStringView(text).mid(b, e - b));
        }
        // Steps over the break itself. After the last line this goes past the end and stops the
        // loop.
        i = end + 1;
    }
    return joined;
}

}  // namespace

QString ageGatedSessionAdvice() {
    return QStringLiteral("Downloads that depend on a session can't be completed from here.");
}

// The advice when no browser is chosen; present gives ageGatedSessionAdvice instead once there is
// one.
QString ageGatedConfigureBrowserAdvice() {
    return QStringLiteral(
        "Go to Settings \u2192 Browser Cookies & Authentication and select the browser where you are logged into "
        "YouTube.");
}

// Looks for the engine's complaint about a missing cookie database and answers the browser's name
// for display. The captured word is compared with the argument each browser source is passed as; a
// word that matches none is still used, with its first letter raised, so "xyz" becomes "Xyz".
std::optional<QString> browserWithoutSignIn(const QString& raw) {
    static const QRegularExpression missing(QStringLiteral(R"(could not find (\w+) cookies database)"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = missing.match(raw);
    if (!match.hasMatch()) return std::nullopt;
    const QString engineName = match.captured(1).toLower();
    for (BrowserCookieSource browser : allCases<BrowserCookieSource>())
        if (ytDlpArgument(browser) == engineName) return displayName(browser);
    return engineName.left(1).toUpper() + engineName.mid(1);
}

QString noSignInSummary(const QString& browserName) {
    return QStringLiteral("No %1 sign-in found on this computer \u2014 choose another browser in Settings")
        .arg(browserName);
}

// Keeps the end of the text rather than its beginning. `limit` does not include the ellipsis,
// which is added only when something was cut off.
QString condensedTail(const QString& text, qsizetype limit) {
    const QString joined = lineJoined(text);
    const QString tail = Graphemes::trailing(joined, limit);
    // The tail is a suffix of the joined text, so equal sizes mean that nothing was cut.
    return tail.size() == joined.size() ? joined : QStringLiteral("\u2026") + tail;
}

// Answers the first single-quoted piece that has a dot and no space, slash, "?", "#" or "@". In
// "'abc' 'video.test'" the first piece has no dot, so the search resumes after its closing quote
// and finds video.test. Absent when the quotes run out.
std::optional<QString> quotedHostname(const QString& text) {
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(u'\'', from);
        if (open < 0) return std::nullopt;
        const qsizetype close = text.indexOf(u'\'', open + 1);
        if (close < 0) return std::nullopt;
        const QStringView candidate = QStringView(text).mid(open + 1, close - open - 1);
        const bool looksLikeHost = candidate.contains(u'.') && !candidate.contains(u' ') && !candidate.contains(u'/') &&
                                   !candidate.contains(u'?') && !candidate.contains(u'#') && !candidate.contains(u'@');
        if (looksLikeHost) return candidate.toString();
        from = close + 1;
    }
}

// Absent unless the text has a name-resolution marker. The host is read from the original text,
// not the lower-cased copy, so it is shown as written; without one the sentence speaks of "The
// video server".
std::optional<Presentation> dnsPresentation(const QString& text) {
    if (!containsAny(text.toLower(), dnsMarkers())) return std::nullopt;
    const QString host = quotedHostname(text).value_or(QStringLiteral("The video server"));
    return Presentation{
        host + QStringLiteral("'s address couldn't be found."),
        QStringLiteral("Your current DNS can't resolve this host. Switch to automatic DNS (Settings \u2192 Network "
                       "\u2192 your connection \u2192 IPv4 \u2192 DNS) and retry."),
        text,
    };
}

// True if one marker occurs, in either form. The patterns and the plain markers both run on the
// lower-cased text.
bool isAgeGated(const QString& raw) {
    const QString lowered = raw.toLower();
    const QStringList& markers = ageGatedMarkers();
    const auto& patterns = ageGatedPatterns();
    for (qsizetype i = 0; i < markers.size(); ++i) {
        const std::optional<QRegularExpression>& re = patterns[static_cast<size_t>(i)];
        // An invalid pattern counts as no match and does not fall back to a plain search.
        const bool hit = re ? (re->isValid() && re->match(lowered).hasMatch()) : lowered.contains(markers[i]);
        if (hit) return true;
    }
    return false;
}

// Goes from the most specific reading to the least and returns at the first that fits. In every
// case but empty input, the trimmed text goes along with the summary.
Presentation present(const QString& raw, std::optional<BrowserCookieSource> browserCookies) {
    const QString trimmed = raw.trimmed();
    if (trimmed.isEmpty()) return {QStringLiteral("The download failed for an unknown reason."), {}, {}};
    // Its traceback would otherwise stand as the summary.
    if (std::optional<QString> browser = browserWithoutSignIn(trimmed)) return {noSignInSummary(*browser), {}, trimmed};
    // Ahead of the rules, because such text may also say "unable to download webpage", and that
    // row's general connection advice would hide the DNS advice.
    if (std::optional<Presentation> dns = dnsPresentation(trimmed)) return *dns;
    // Ahead of the rules, because the advice depends on the browser choice, which a fixed row
    // cannot know.
    if (isAgeGated(trimmed)) {
        return {ageGatedSummary(),
                browserChosen(browserCookies) ? ageGatedSessionAdvice() : ageGatedConfigureBrowserAdvice(), trimmed};
    }
    if (const Rule* rule = firstRule(trimmed.toLower())) return {rule->summary, rule->advice, trimmed};
    // Nothing recognised the text, so its last 140 graphemes serve as the summary, without advice.
    return {condensedTail(trimmed, 140), {}, trimmed};
}

// Chooses between the failure sentence and the engine's own output. The output is used only when
// it shows an age gate, a cause the failure sentence may not mention.
Presentation presentFailedRead(const QString& failure, const QString& engineOutput,
                               std::optional<BrowserCookieSource> browserCookies) {
    if (isAgeGated(engineOutput)) return present(engineOutput, browserCookies);
    // A sentence that already speaks of the age gate is passed on unchanged. ageGatedSummary
    // itself contains "age-restricted", so present would recognise it and attach browser advice.
    if (isAgeGated(failure)) return {failure, std::nullopt, failure};
    return present(failure, browserCookies);
}

// For an age gate the answer depends on the settings: without a browser the user can still choose
// one, so the failure is not final; with one chosen it is. Text that no rule matches is not
// terminal.
bool isTerminal(const QString& raw, std::optional<BrowserCookieSource> browserCookies) {
    if (browserWithoutSignIn(raw)) return true;
    if (isAgeGated(raw)) return browserChosen(browserCookies);
    const Rule* rule = firstRule(raw.toLower());
    return rule && rule->terminal;
}

// Unrecognised text counts against the engine, empty text included. The three detectors come first
// because their causes lie outside the engine, and a match settles the answer before the table is
// read.
bool countsAgainstEngine(const QString& raw) {
    if (browserWithoutSignIn(raw) || dnsPresentation(raw) || isAgeGated(raw)) return false;
    const Rule* rule = firstRule(raw.toLower());
    return !rule || rule->blamesEngine;
}

// Narrower than the rate-limit wording in the table: "not a bot" or a bare "rate limit" gets that
// summary from present, yet answers false here.
bool isRateLimited(const QString& raw) {
    static const QStringList markers =
        rateLimitedYouTubeMarkers() + QStringList{QStringLiteral("http error 429"),
                                                  QStringLiteral("429 too many requests"),
                                                  QStringLiteral("too many requests")};
    return containsAny(raw.toLower(), markers);
}

// Builds one message from the reason, the place of the kept file and the way to retry. A blank
// reason gets a stock sentence, while a long one is cut to its last 140 graphemes, so the path and
// the hint are never shortened.
QString trimFailureMessage(const QString& reason, const QString& retainedAt) {
    const QString trimmed = reason.trimmed();
    const QString sentence = trimmed.isEmpty() ? QStringLiteral("The trim step failed.") : condensedTail(trimmed, 140);
    return sentence + QStringLiteral(" The full download was kept at ") + retainedAt +
           QStringLiteral(". Use Retry Trim to try cutting it again without downloading it again.");
}

}  // namespace quorvel::DownloadErrorPresenter

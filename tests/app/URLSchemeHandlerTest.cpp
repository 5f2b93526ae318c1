/*
 * Checks how URLSchemeHandler::parse turns quorvel: links into download requests. Tables of links
 * go through expectCases, which compares each result with a request built by hand or expects a
 * refusal. Three forms are covered: a web link right after the scheme, a url query item with
 * options, and a bare host that becomes an https link. An unusable link refuses the whole request,
 * while an unusable option is dropped and the rest kept. The last test checks general properties
 * of whatever is accepted from 20,000 random texts.
 */
#include "TestSupport.h"
#include "URLSchemeHandler.h"
#include "YtDlpService.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace quorvel {
// Readable failure messages for requests.
void PrintTo(const IncomingDownloadRequest& r, std::ostream* os) {
    *os << "{" << r.mediaURL.toStdString();
    if (r.quality) *os << " quality=" << r.quality->rawValue().toStdString();
    if (r.audioFormat) *os << " format=" << rawValue(*r.audioFormat).toStdString();
    // Asks whether the option was given, not whether it is on: an explicit false prints as
    // sponsorblock=0, an absent one prints nothing.
    if (r.enableSponsorBlock) *os << " sponsorblock=" << *r.enableSponsorBlock;
    if (r.downloadSubtitles) *os << " subtitles=" << *r.downloadSubtitles;
    if (r.trimIn) *os << " in=" << *r.trimIn;
    if (r.trimOut) *os << " out=" << *r.trimOut;
    if (r.customFilename) *os << " filename=" << r.customFilename->toStdString();
    *os << "}";
}
}  // namespace quorvel

using namespace quorvel;

namespace {

using Request = IncomingDownloadRequest;

Request link(const char* url) {
    return Request::make(QString::fromUtf8(url));
}

struct Case {
    const char* url;
    std::optional<Request> expected;
};

// A wrong refusal ends the table at that row, because ASSERT_TRUE returns from this function;
// other mismatches are reported and the loop goes on.
void expectCases(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        const std::optional<Request> parsed = URLSchemeHandler::parse(QString::fromUtf8(c.url));
        if (!c.expected) {
            // GoogleTest evaluates the streamed text only when the check fails, which is when
            // parsed holds a value, so the dereference is valid.
            EXPECT_FALSE(parsed.has_value()) << c.url << " gave " << ::testing::PrintToString(*parsed);
            continue;
        }
        ASSERT_TRUE(parsed.has_value()) << c.url;
        EXPECT_EQ(*parsed, *c.expected) << c.url << "\n  gave     " << ::testing::PrintToString(*parsed)
                                        << "\n  expected " << ::testing::PrintToString(*c.expected);
    }
}

// Edits its own copy, so a case can set single fields without the positional arguments of
// Request::make.
Request with(Request r, auto edit) {
    edit(r);
    return r;
}

}  // namespace

TEST(URLSchemeHandler, DirectPrefixKeepsTheWholeWebLink) {
    expectCases({
        // The link's own query is part of it, not options.
        {"quorvel://https://www.youtube.com/watch?v=abc&quality=720p",
         link("https://www.youtube.com/watch?v=abc&quality=720p")},
        // Scheme word and prefix in capitals; the rest keeps its letters.
        {"QUORVEL://HTTPS://Example.com/Watch?V=1", link("https://Example.com/Watch?V=1")},
        {"Quorvel://Http//example.com/a", link("http://example.com/a")},
        // Colon and one slash lost: the link's scheme became the host.
        {"quorvel://https/example.com/watch?v=1", link("https://example.com/watch?v=1")},
        {"quorvel://https:/example.com/watch?v=1", link("https://example.com/watch?v=1")},
        {"quorvel://http/example.com/a%20b", link("http://example.com/a%20b")},
        {"quorvel://http///example.com/x", std::nullopt},  // "http//" matches first and leaves no host
        {"quorvel://https/", std::nullopt},
        {"quorvel://https://", std::nullopt},
        {"quorvel:https://example.com/x", std::nullopt},
        {"https://example.com/x", std::nullopt},
        {"quorvelx://https://example.com/x", std::nullopt},
    });
    EXPECT_EQ(URLSchemeHandler::directPrefixTarget(QStringLiteral("quorvel://download?url=https://e.com")),
              std::nullopt);
    // This step only rebuilds the text; it does not judge whether the result is a usable link.
    EXPECT_EQ(URLSchemeHandler::directPrefixTarget(QStringLiteral("quorvel://https//not a link")),
              QStringLiteral("https://not a link"));
}

TEST(URLSchemeHandler, QueryFormReadsTheOptionsTable) {
    // The arguments after the link are quality, audio format, SponsorBlock, subtitles, trim start
    // and trim end.
    const Request full = Request::make(QStringLiteral("https://example.com/v"), DownloadQuality::tenEighty(),
                                       AudioFormat::mp3, std::nullopt, true, 10, 5);
    // Field names and words such as MP3 or YES are read regardless of case, and the link is
    // trimmed after decoding, which removes the %20 and %0A around it. 1440 needs the custom-
    // form: custom-1440p is kept, while plain 1440p is dropped, as is the format aac, and the link
    // still goes through.
    expectCases({
        {"quorvel://download?url=%20https%3A%2F%2Fexample.com%2Fv%0A&quality=1080P&format=MP3&subs=YES&start=10&end=5",
         full},
        {"quorvel://download?URL=https://example.com/v&Quality=custom-1440p&AudioFormat=flac&TrimIn=1.5&TRIMOUT=90",
         Request::make("https://example.com/v", DownloadQuality::custom(1440), AudioFormat::flac, std::nullopt,
                       std::nullopt, 1.5, 90)},
        {"quorvel://d?url=https://example.com/v&quality=1440p&format=aac", link("https://example.com/v")},
        {"quorvel://d?url=https://example.com/v&quality=4k",
         with(link("https://example.com/v"), [](Request& r) { r.quality = DownloadQuality::fourK(); })},
        {"quorvel://d?url=https://example.com/v&quality=audio%20only&sponsorblock=no&subtitles",
         with(link("https://example.com/v"),
              [](Request& r) {
                  r.quality = DownloadQuality::audioOnly();
                  // An explicit no is stored as false, which differs from unset; subtitles without
                  // a value stays unset.
                  r.enableSponsorBlock = false;
              })},
        // The first item of a field decides, also when it has no value.
        {"quorvel://d?url=https://example.com/v&quality=720&quality=best&format=wav&audioformat=opus&sponsorblock&"
         "sponsorblock=1",
         with(link("https://example.com/v"),
              [](Request& r) {
                  r.quality = DownloadQuality::sevenTwenty();
                  // format and audioformat fill the same field, so the earlier wav wins over opus.
                  // The bare sponsorblock comes before sponsorblock=1 and leaves that field unset.
                  r.audioFormat = AudioFormat::wav;
              })},
        {"quorvel://d?url=https://a.example/1&url=https://b.example/2", link("https://a.example/1")},
        // Trims outside 0...14,400 s, not finite or not numbers are dropped.
        {"quorvel://d?url=https://example.com/v&start=-1&end=20000", link("https://example.com/v")},
        {"quorvel://d?url=https://example.com/v&start=inf&end=nan", link("https://example.com/v")},
        {"quorvel://d?url=https://example.com/v&start=ten&end=%2012", link("https://example.com/v")},
        {"quorvel://d?url=https://example.com/v&start=14400&end=0",
         Request::make("https://example.com/v", {}, {}, {}, {}, 14400, 0)},
        // A fragment ends the query: the last value keeps its trim.
        {"quorvel://d?url=https://example.com/v&end=30#x",
         Request::make("https://example.com/v", {}, {}, {}, {}, std::nullopt, 30)},
        // "smart" is accepted and ignored.
        {"quorvel://d?url=https://example.com/v&smart=1", link("https://example.com/v")},
    });

    // Start and end arrive as given, even when the end lies before the start.
    const std::optional<Request> trims =
        URLSchemeHandler::parse(QStringLiteral("quorvel://d?url=https://example.com/v&start=10&end=5"));
    // The trims are read directly, since a row built by Request::make would still match if make
    // and the parser reordered them alike.
    ASSERT_TRUE(trims.has_value());
    EXPECT_EQ(trims->trimIn, 10);
    EXPECT_EQ(trims->trimOut, 5);
}

TEST(URLSchemeHandler, HostFormAndWhatGivesNothing) {
    // Without a usable url item, host and path become an https link. The plain word download does
    // not pass as a host, so options without a link give nothing.
    expectCases({
        {"quorvel://example.com/watch?v=1", link("https://example.com/watch?v=1")},
        {"quorvel://example.com", link("https://example.com")},
        // An empty "url" falls through to the host form.
        {"quorvel://example.com/x?url=%20", link("https://example.com/x?url= ")},
        {"quorvel://download?url=", std::nullopt},
        {"quorvel://download", std::nullopt},
        {"quorvel://download?quality=720p", std::nullopt},
        {"quorvel://", std::nullopt},
        {"quorvel:", std::nullopt},
        {"", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
    });
}

TEST(URLSchemeHandler, HostileRequestsAreRefusedOrDefused) {
    const QString overlong(100000, QLatin1Char('a'));
    // Control characters are judged after decoding: %00 or %0A inside the link refuses the
    // request, while a %0A at its end is merely trimmed, as the options test shows.
    expectCases({
        {"quorvel://download?url=--exec%3Dx", std::nullopt},
        {"quorvel://download?url=file:///etc/passwd", std::nullopt},
        {"quorvel://download?url=javascript:alert(1)", std::nullopt},
        {"quorvel://download?url=https:///no-host", std::nullopt},
        {"quorvel://download?url=https://example.com/x%00y", std::nullopt},
        {"quorvel://download?url=https://example.com/x%0A--exec", std::nullopt},
        {"quorvel://file/etc/passwd", std::nullopt},
        {"quorvel://ftp//example.com/x", std::nullopt},
        // Only the scheme itself, not one that starts with its name.
        {"quorvelx://download?url=https://example.com/x", std::nullopt},
        {"quorvelx://example.com/x", std::nullopt},
        // A file name inside the direct link belongs to the link.
        {"quorvel://https//host/x?filename=../../.bashrc", link("https://host/x?filename=../../.bashrc")},
    });

    // An absent kept means that nothing was left of the name; the request itself must still be
    // accepted.
    struct NameCase {
        const char* sent;  // percent-encoded
        std::optional<QString> kept;
    };
    // Slashes end up as hyphens, and leading dots and hyphens go. For example,
    // --output%3D%2Ftmp%2Fx decodes to --output=/tmp/x and ends as output=-tmp-x, while %2F leaves
    // nothing. Control characters are removed, so a%00b%0Ac%0D gives abc.
    const NameCase names[] = {
        {"../../.bashrc", QStringLiteral("bashrc")},
        {"..%5C..%5Cx", QStringLiteral("x")},
        {"-rf", QStringLiteral("rf")},
        {"--output%3D%2Ftmp%2Fx", QStringLiteral("output=-tmp-x")},
        {"a%00b%0Ac%0D", QStringLiteral("abc")},
        {"..", std::nullopt},
        {"%2F", std::nullopt},
        {"%00%0A%09", std::nullopt},
        {"", std::nullopt},
        {"My%20Clip%20(2024)", QStringLiteral("My Clip (2024)")},
    };
    for (const NameCase& c : names) {
        const QString url = QStringLiteral("quorvel://d?url=https://example.com/v&TITLE=") + QString::fromUtf8(c.sent);
        const std::optional<Request> parsed = URLSchemeHandler::parse(url);
        ASSERT_TRUE(parsed.has_value()) << c.sent;
        EXPECT_EQ(parsed->customFilename, c.kept) << c.sent;
    }

    const std::optional<Request> longName =
        URLSchemeHandler::parse(QStringLiteral("quorvel://d?url=https://example.com/v&filename=") + overlong);
    ASSERT_TRUE(longName && longName->customFilename);
    // The limit counts UTF-8 bytes, not characters; at one byte per letter the cut name fills it
    // exactly.
    EXPECT_EQ(longName->customFilename->toUtf8().size(), 200);
    const std::optional<Request> longQuality =
        URLSchemeHandler::parse(QStringLiteral("quorvel://d?url=https://example.com/v&quality=custom-") + overlong);
    // An overlong quality is dropped rather than cut, and the link survives it.
    ASSERT_TRUE(longQuality.has_value());
    EXPECT_FALSE(longQuality->quality.has_value());
}

// Random texts built from the pieces that matter to the parser. Whatever comes
// out must be safe to hand on: an http(s) link with a host and no control
// characters, bounded trims, a clean single file-name component.
TEST(URLSchemeHandler, SeededRandomInputsGiveOnlySafeRequests) {
    // Whole prefixes, cut-off escapes such as % and %2, and number words like inf reach the
    // parser's branches far more often than random letters would.
    static const char* const pieces[] = {
        "quorvel://", "QUORVEL://", "quorvel:", "https",  "http", "://",          "//",          "/",
        "?",          "&",          "=",        "#",      "url",  "URL",          "filename",    "title",
        "quality",    "start",      "end",      "format", "subs", "sponsorblock", "example.com", "host",
        "..",         ".",          "\\",       "%2F",    "%5C",  "%00",          "%0A",         "%",
        "%2",         "-",          "--exec",   " ",      "\t",   "\n",           "1080p",       "custom-",
        "1e3",        "-1",         "inf",      "nan",    "yes",  "file:",        "é",           "\xF0\x9F\x8E\xA5",
        "%E2%80%AE",  "%FF",        "@",        ":",      "[::1]"};
    const int pieceCount = int(std::size(pieces));
    // The fixed seed makes each run draw the same texts, so a failure can be repeated. Adding a
    // piece or a draw changes the texts and with them the accepted count.
    QRandomGenerator random(20240611u);
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        QString text;
        // About three texts in four are given the scheme; the others have it only if a piece
        // supplies it.
        if (random.bounded(4) != 0) text = QStringLiteral("quorvel://");
        // The upper bound is exclusive, so a text gets 1 to 13 pieces.
        const int length = int(random.bounded(1, 14));
        for (int p = 0; p < length; ++p) text += QString::fromUtf8(pieces[random.bounded(pieceCount)]);
        // Roughly one text in fifty gets a tail of 1 to 4,999 letters, which exercises the length
        // limits.
        if (random.bounded(50) == 0) text += QString(int(random.bounded(1, 5000)), QChar(u'x'));

        const std::optional<Request> parsed = URLSchemeHandler::parse(text);
        // Parsing the same text twice must agree, so a result may not depend on state left by an
        // earlier call.
        ASSERT_EQ(parsed, URLSchemeHandler::parse(text)) << text.toStdString();
        if (!parsed) continue;
        ++accepted;
        // Adds the generated text to each failure reported in this round; most checks below would
        // not otherwise say which input broke them.
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(YtDlpService::isSupportedLink(parsed->mediaURL));
        for (QChar c : parsed->mediaURL) ASSERT_NE(c.category(), QChar::Other_Control);
        for (const std::optional<double>& trim : {parsed->trimIn, parsed->trimOut}) {
            if (!trim) continue;
            EXPECT_TRUE(std::isfinite(*trim) && *trim >= 0 && *trim <= 14400);
        }
        if (const std::optional<QString>& name = parsed->customFilename) {
            EXPECT_FALSE(name->isEmpty());
            EXPECT_FALSE(name->contains(QLatin1Char('/')) || name->contains(QLatin1Char('\\')));
            EXPECT_FALSE(name->startsWith(QLatin1Char('.')) || name->startsWith(QLatin1Char('-')));
            // At most 200 rather than exactly 200, because random names are usually shorter.
            EXPECT_LE(name->toUtf8().size(), 200);
            for (QChar c : *name) ASSERT_NE(c.category(), QChar::Other_Control);
        }
    }
    // The generator must reach the accepting paths, or the test proves nothing.
    EXPECT_GT(accepted, 200);
}

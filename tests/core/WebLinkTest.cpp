/*
 * Runs sample links through WebLink's functions: which texts it accepts, what strict parsing
 * refuses on top, which two texts share a duplicate key, and what is left of a link for display.
 * The tests share no state and can run in any order. Rows are checked with EXPECT, so a failing
 * one names its text and the rows after it still run.
 */
#include "WebLink.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(WebLink, OnlyHttpLinksWithAHostWithinTheCapAndWithoutHiddenCharacters) {
    // leftJustified pads the 25 characters of the prefix with x up to exactly maxLength. The cap
    // is inclusive: this text passes, and the row with one x more does not.
    const QString longest = QStringLiteral("https://example.com/v?id=").leftJustified(WebLink::maxLength, u'x');
    const struct {
        // A QString rather than a C string, so that a row can hold a null character in its middle.
        // Read from a char pointer, that text would end before the null and the row would test
        // another link.
        QString text;
        bool valid;
    } cases[] = {
        {"https://example.com/watch?v=1", true},
        {"  HTTP://Example.com/a\n\t", true},
        {"https://bücher.example/Straße", true},
        {"https://[::1]:8080/a", true},
        {"https://example.com/a|b", true},  // escaped by the parser, as a browser does
        {longest, true},
        {longest + u'x', false},
        {"", false},
        {"example.com/watch", false},
        {"ftp://example.com/a", false},
        {"javascript://example.com/%0aalert(1)", false},
        {"https://", false},
        {"https:///path", false},
        {"https://example.com/a b", false},
        {"https://example.com/a\u00a0b", false},
        {"https://example.com/a\u0085b", false},
        {"https://example.com/a\u2028b", false},
        {QStringLiteral("https://example.com/a") + QChar(0) + QStringLiteral("b"), false},
        {QStringLiteral("https://example.com/a") + QChar(0x7f), false},
        // The characters that reorder text, each end of both ranges.
        {QStringLiteral("https://example.com/") + QChar(0x202A), false},
        {QStringLiteral("https://example.com/") + QChar(0x202E) + QStringLiteral("4pm.exe"), false},
        {QStringLiteral("https://example.com/") + QChar(0x2066), false},
        {QStringLiteral("https://example.com/") + QChar(0x2069), false},
        {QStringLiteral("https://example.com/") + QChar(0x2029) + QStringLiteral("x"), false},
        {QStringLiteral("https://example.com/") + QChar(0x202F) + QStringLiteral("x"), false},  // a blank
        // Their other neighbours, and the joiner of emoji sequences, are ordinary.
        {QStringLiteral("https://example.com/") + QChar(0x2065) + QChar(0x206A) + QChar(0x200D), true},
    };
    // Only the first 60 characters go into the message, which keeps the padded links from filling
    // it.
    for (const auto& c : cases) EXPECT_EQ(WebLink::isValid(c.text), c.valid) << c.text.left(60).toStdString();
}

TEST(WebLink, StrictParsingAlsoRefusesWhatAURLMustEscape) {
    // Blanks around the link are dropped in strict mode too. Scheme and host come back in lower
    // case, while the path /P keeps its capital.
    EXPECT_EQ(WebLink::parse(QStringLiteral(" HTTPS://Example.com/P?q=1 "), QUrl::StrictMode)->toString(),
              QStringLiteral("https://example.com/P?q=1"));
    // Each text must pass by default and fail when strict, so the refusal comes from the mode and
    // not from the text being no link at all.
    for (const char* text : {"https://example.com/a|b", "https://example.com/%zz", "https://example.com/{x}"}) {
        EXPECT_TRUE(WebLink::parse(QString::fromLatin1(text)));
        EXPECT_FALSE(WebLink::parse(QString::fromLatin1(text), QUrl::StrictMode)) << text;
    }
}

TEST(WebLink, DuplicateKeys) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"https://Example.COM/watch?v=1", " HTTPS://example.com/watch?v=1/\n", true},
        {"https://example.com/a/", "https://example.com/a", true},
        {"https://example.com/", "https://example.com", true},
        {"https://example.com/A", "https://example.com/a", false},  // paths keep their case
        {"https://example.com/?v=A", "https://example.com/?v=a", false},
        {"not a link", " not a link ", true},
        {"not a link", "Not a link", false},
        // A channel's listing hands over the link with the engine's own data after it.
        {"http://127.0.0.1:8080/ch-charlie.mp4#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22c%22%7D",
         "http://127.0.0.1:8080/ch-charlie.mp4", true},
        {"HTTP://Example.com/a/#__youtubedl_smuggle=%7B%7D", "https://example.com/a", false},
        {"http://Example.com/a/#__youtubedl_smuggle=%7B%7D", "http://example.com/a", true},
        {"http://127.0.0.1:8080/ch-alpha.mp4#__youtubedl_smuggle=%7B%7D", "http://127.0.0.1:8080/ch-charlie.mp4",
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebLink::duplicateKey(QString::fromUtf8(c.a)) == WebLink::duplicateKey(QString::fromUtf8(c.b)),
                  c.same)
            << c.a << " | " << c.b;
}

// The data is cut only where it is the last fragment: a #part before it stays, and a link with
// #later behind it or with the same word in its query is left as it is.
TEST(WebLink, TheShownFormLeavesOutTheEnginesOwnData) {
    const struct {
        const char* link;
        const char* shown;
    } cases[] = {
        // As the engine lists an item of a feed that names it by a guid.
        {"http://127.0.0.1:8080/page7.html#__youtubedl_smuggle=%7B%22force_videoid%22%3A+%22page7%22%7D",
         "http://127.0.0.1:8080/page7.html"},
        {"https://example.com/a.html#part#__youtubedl_smuggle=%7B%7D", "https://example.com/a.html#part"},
        {"https://example.com/a.html#part", "https://example.com/a.html#part"},
        {"https://example.com/watch?v=1&__youtubedl_smuggle=1", "https://example.com/watch?v=1&__youtubedl_smuggle=1"},
        {"https://example.com/#__youtubedl_smuggle=x#later", "https://example.com/#__youtubedl_smuggle=x#later"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebLink::shownForm(QString::fromUtf8(c.link)), QString::fromUtf8(c.shown)) << c.link;
}

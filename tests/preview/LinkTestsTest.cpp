// The link tests of the form: what counts as a usable link, what looks like a
// playlist, how much an edit inserted; and that nothing else reaches the engine.

#include "PreviewHarness.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

const QString kInvalidLink = QStringLiteral("That doesn't look like a link. Paste an http(s) video URL.");

QString longPaste() {
    QString text;
    while (text.size() < 100 * 1024) text += QStringLiteral("https://video.example/watch?v=abc\n");
    return text;
}

using BadInput = test::PreviewHarness;

}  // namespace

TEST(PreviewLinks, OnlyHttpLinksWithAHostAreValid) {
    const struct {
        QString text;
        bool valid;
    } cases[] = {
        {"https://video.example/watch?v=1", true},
        {"  http://video.example/a\n\t", true},
        {"HTTPS://VIDEO.EXAMPLE/A", true},
        {"hTtP://video.example", true},
        {"https://bücher.example/Straße", true},
        {"https://xn--bcher-kva.example/", true},
        {"https://127.0.0.1:8080/clip.mp4", true},
        {"https://video.example/🎬?t=🇯🇵", true},
        {"https://[::1]/a", true},
        {"", false},
        {"   \n", false},
        {"video.example/watch?v=1", false},
        {"http://", false},
        {"http:///path/only", false},
        {"https:video.example", false},
        {"ftp://video.example/a", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"JAVASCRIPT://video.example/%0aalert(1)", false},
        {"data:text/html,<b>x</b>", false},
        {"https://video example/a", false},
        {"https://video.example/a b", false},
        {"https://video.example/a\nhttps://video.example/b", false},
        {"https://video.example/a\u00a0b", false},
        {"https://video.example/a\u0007", false},
        {"🎬 https://video.example/a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewViewModel::isValidURL(c.text), c.valid) << c.text.toStdString();
    EXPECT_FALSE(PreviewViewModel::isValidURL(longPaste()));
}

TEST(PreviewLinks, PlaylistsAreRecognisedBySite) {
    const struct {
        const char* text;
        bool playlist;
    } cases[] = {
        {"https://www.youtube.com/watch?v=abc&list=PL123", true},
        {"https://www.youtube.com/playlist?list=PL123", true},
        {"https://m.youtube.de/watch?v=abc&LIST=x", true},
        {"https://youtu.be/abc?list=PL123", true},
        {"https://www.youtube.com/watch?v=abc", false},
        {"https://www.youtube.com/album/abc", false},  // only lists and /playlist there
        {"https://soundcloud.com/artist/sets/summer", true},
        {"https://soundcloud.com/artist/track?list=x", false},
        {"https://soundcloud.com/artist/playlist", false},
        {"https://bandcamp.example/album/first", true},
        {"https://music.example/Playlist/9", true},
        {"https://video.example/watch?v=1&list=7", true},
        {"https://video.example/watch?v=1", false},
        {"not a link but list=5", true},
        {"youtube.com/playlist?list=x", true},  // no scheme: the text itself decides
        {"no link at all", false},
        {"LIST=upper", false},  // as typed: the case counts without a host
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewViewModel::isPlaylistURL(QString::fromUtf8(c.text)), c.playlist) << c.text;
}

TEST(PreviewLinks, InsertedCharactersAreCountedAsTheUserSeesThem) {
    const QString link = QStringLiteral("https://video.example/watch?v=abcdefghijk");
    const struct {
        QString from, to;
        int inserted;
    } cases[] = {
        {"", link, static_cast<int>(link.size())},
        {"abc", "abXYc", 2},
        {"abc", "abcd", 1},
        {"abcd", "abc", 0},
        {link, "", 0},
        {"abc", "  abc \n", 0},                 // blanks at the ends do not count
        {"abc", "abc\u00a0\u2003", 0},          // nor other blanks
        {"aa", "aaa", 1},                       // prefix and suffix never overlap
        {"", "🇯🇵🇫🇷", 2},                        // a flag is one character
        {"a", "a👩‍👩‍👧", 1},        // so is a family
        {"e", "e\u0301", 1},                    // a new accent is an edit, not an insert...
        {"x", "x\u0065\u0301\u0065\u0301", 2},  // ...and accented letters count once each
        {"ab", "a😀😀b", 2},
        {"🇯🇵", "🇯🇵🇯🇵", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewViewModel::insertedCharacterCount(c.from, c.to), c.inserted)
            << c.from.toStdString() << " -> " << c.to.toStdString();

    const QString paste = longPaste().trimmed();
    EXPECT_EQ(PreviewViewModel::insertedCharacterCount(QString(), paste), paste.size());
    EXPECT_EQ(PreviewViewModel::insertedCharacterCount(paste, paste + QStringLiteral("x")), 1);
}

TEST(PreviewLinks, TextThatIsNoLinkSaysWhetherItHoldsSeveral) {
    const QString several = QStringLiteral("That's %1 links. Paste one link at a time.");
    const struct {
        QString text;
        QString said;
    } cases[] = {
        {"hello world", kInvalidLink},
        {"https://a.example/1 and more words", kInvalidLink},  // one link among words
        {"https://a.example/1\nhttps://b.example/2", several.arg(2)},
        {"https://a.example/1\r\n\thttps://b.example/2 ftp://c.example/3 https://d.example/4", several.arg(3)},
        {"https://a.example/1\u2028https://b.example/2", several.arg(2)},  // a line separator splits too
        {"https://a.example/1,https://b.example/2", kInvalidLink},         // glued: one word, no link
    };
    for (const auto& c : cases) EXPECT_EQ(PreviewViewModel::whyNotALink(c.text), c.said) << c.text.toStdString();
    const int lines = static_cast<int>(longPaste().count(u'\n'));
    EXPECT_EQ(PreviewViewModel::whyNotALink(longPaste()), several.arg(lines));
}

TEST_F(BadInput, OnlyAnHttpLinkWithAHostEverReachesTheEngine) {
    const QString texts[] = {
        "video.example/watch?v=1",
        "https://video example/a",
        "https://video.example/a b",
        "HTTP//video.example",
        "javascript:alert(document.cookie)",
        "file:///home/user/.ssh/id_rsa",
        "-o/tmp/x https://video.example/a",
        "--exec=touch /tmp/pwned",
        "🎬🇯🇵",
        longPaste(),
    };
    for (const QString& text : texts) {
        model->fetchPreview(text);
        settle();
        // Links a line are told as so many links, not as a link that is broken.
        const QString said =
            text == longPaste()
                ? QStringLiteral("That's %1 links. Paste one link at a time.").arg(longPaste().count(u'\n'))
                : kInvalidLink;
        EXPECT_EQ(model->previewError(), said) << text.left(60).toStdString();
        EXPECT_EQ(model->previewErrorAdvice(), std::nullopt);
        EXPECT_FALSE(model->isPreviewErrorAgeGated());
        EXPECT_EQ(model->previewURL(), std::nullopt);
        EXPECT_EQ(model->pasteURL(), text);
    }
    EXPECT_EQ(runner->runCount(), 0u);
    EXPECT_EQ(resolver->engineLookups, 0);
    EXPECT_TRUE(health.empty());

    // Blanks only clear the preview without a word.
    model->fetchPreview(QStringLiteral(" \t\n"));
    EXPECT_EQ(model->previewError(), std::nullopt);

    // An upper-case scheme and an international host are links; the engine gets the trimmed text.
    model->fetchPreview(QStringLiteral("  HTTPS://bücher.example/Straße\n"));
    settle();
    EXPECT_EQ(runner->links(), QStringList{QStringLiteral("HTTPS://bücher.example/Straße")});
    EXPECT_EQ(model->previewError(), std::nullopt);
}

#include "RemoteThumbnailPolicy.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace quorvel;
namespace Policy = RemoteThumbnailPolicy;

namespace {

std::optional<QString> vetted(const std::optional<QString>& link) {
    const std::optional<QUrl> url = Policy::fetchURL(link);
    if (!url) return std::nullopt;
    return url->toString(QUrl::FullyEncoded);
}

const QString kCanonical = QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hqdefault.jpg");

}  // namespace

TEST(RemoteThumbnailPolicy, VetsSchemeCredentialsPortAndHost) {
    struct Case {
        std::optional<QString> link;
        std::optional<QString> expected;
    };
    const QString kept = QStringLiteral("https://i.vimeocdn.com/video/1_640.jpg?r=pad");
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {QString(), std::nullopt},
        {QStringLiteral("not a link"), std::nullopt},
        {QStringLiteral("https://i.vimeocdn.com/a b.jpg"), std::nullopt},
        {QStringLiteral("//i.vimeocdn.com/a.jpg"), std::nullopt},
        {QStringLiteral("http://i.vimeocdn.com/video/1_640.jpg?r=pad"), std::nullopt},
        {QStringLiteral("ftp://i.vimeocdn.com/a.jpg"), std::nullopt},
        {kept, kept},
        {QStringLiteral("HTTPS://i.vimeocdn.com/video/1_640.jpg?r=pad"), kept},
        {QStringLiteral("https://user@i.vimeocdn.com/a.jpg"), std::nullopt},
        {QStringLiteral("https://user:secret@i.vimeocdn.com/a.jpg"), std::nullopt},
        {QStringLiteral("https://@i.vimeocdn.com/a.jpg"), std::nullopt},
        {QStringLiteral("https://i.vimeocdn.com:443/video/1_640.jpg?r=pad"),
         QStringLiteral("https://i.vimeocdn.com:443/video/1_640.jpg?r=pad")},
        {QStringLiteral("https://i.vimeocdn.com:8443/a.jpg"), std::nullopt},
        {QStringLiteral("https://i.vimeocdn.com:80/a.jpg"), std::nullopt},
        {QStringLiteral("https://I.VIMEOCDN.COM/video/1_640.jpg?r=pad"), kept},
        {QStringLiteral("https://i.vimeocdn.com/video/1_640.jpg?r=pad#frag"), kept},
        {QStringLiteral("https:///a.jpg"), std::nullopt},
        {QStringLiteral("https://evil.example/a.jpg"), std::nullopt},
        {QStringLiteral("https://notvimeocdn.com/a.jpg"), std::nullopt},
        {QStringLiteral("https://vimeocdn.com.evil.example/a.jpg"), std::nullopt},
        {QStringLiteral("https://i.vimeocdn.com./a.jpg"), std::nullopt},
        {QStringLiteral("https://127.0.0.1/a.jpg"), std::nullopt},
        {QStringLiteral("https://i.vimeocdn.com%2Eevil.example/a.jpg"), std::nullopt},
        // A look-alike in another script is another host.
        {QStringLiteral("https://i.vimeocdn.c\u043Em/a.jpg"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vetted(c.link), c.expected) << c.link.value_or(QStringLiteral("<absent>")).toStdString();
}

TEST(RemoteThumbnailPolicy, HostTableMatchesWholeLabels) {
    ASSERT_EQ(Policy::allowedHostSuffixes.size(), 8u);
    EXPECT_EQ(Policy::rewrittenDomain, Policy::allowedHostSuffixes[0]);
    EXPECT_TRUE(QString(Policy::canonicalThumbnailHost).endsWith(QLatin1Char('.') + Policy::rewrittenDomain));
    for (const QLatin1String suffix : Policy::allowedHostSuffixes) {
        const QString entry(suffix);
        EXPECT_EQ(entry, entry.toLower());
        EXPECT_FALSE(entry.startsWith(QLatin1Char('.')));
        EXPECT_TRUE(Policy::isAllowed(entry)) << entry.toStdString();
        EXPECT_TRUE(Policy::isAllowed(QStringLiteral("img.cdn.") + entry)) << entry.toStdString();
        EXPECT_FALSE(Policy::isAllowed(QStringLiteral("x") + entry)) << entry.toStdString();
        EXPECT_FALSE(Policy::isAllowed(entry + QLatin1Char('.'))) << entry.toStdString();
        EXPECT_FALSE(Policy::isAllowed(entry + QStringLiteral(".evil.example"))) << entry.toStdString();
        EXPECT_FALSE(Policy::isAllowed(entry.toUpper())) << "the caller lower-cases";
    }
    EXPECT_FALSE(Policy::isAllowed(QString()));
}

TEST(RemoteThumbnailPolicy, RewritesEveryVariantOfOneVideoToTheCanonicalLink) {
    const QString variants[] = {
        QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/maxresdefault.jpg"),
        QStringLiteral("https://i9.ytimg.com/vi_webp/dQw4w9WgXcQ/mqdefault.webp?sqp=abc&rs=x#t=1"),
        QStringLiteral("https://ytimg.com/vi/dQw4w9WgXcQ"),
        QStringLiteral("https://i.ytimg.com//vi//dQw4w9WgXcQ//"),
        QStringLiteral("https://I.YTIMG.COM:443/vi/dQw4w9WgXcQ/0.jpg"),
    };
    for (const QString& link : variants) EXPECT_EQ(vetted(link), kCanonical) << link.toStdString();

    // Ids of other lengths or characters, and a path in another case, stay as they are.
    const QString unchanged[] = {
        QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXc/hq.jpg"),
        QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQQ/hq.jpg"),
        QStringLiteral("https://i.ytimg.com/vi/dQw4w9.gXcQ/hq.jpg"),
        QStringLiteral("https://i.ytimg.com/VI/dQw4w9WgXcQ/hq.jpg"),
        QStringLiteral("https://i.ytimg.com/an_webp/dQw4w9WgXcQ/mqdefault_6s.webp?du=3000"),
    };
    for (const QString& link : unchanged) EXPECT_EQ(vetted(link), link) << link.toStdString();
    EXPECT_EQ(vetted(QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXc/hq.jpg#x")),
              QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXc/hq.jpg"));

    // Eleven letters of any script (a letter with its mark counts as one) make an id.
    const std::optional<QUrl> accented =
        Policy::fetchURL(QStringLiteral("https://i.ytimg.com/vi/e\u0301bcdefghij_/x.jpg"));
    ASSERT_TRUE(accented);
    EXPECT_EQ(accented->host(), Policy::canonicalThumbnailHost);
    EXPECT_EQ(accented->path(), QStringLiteral("/vi/e\u0301bcdefghij_/hqdefault.jpg"));
}

TEST(RemoteThumbnailPolicy, RedirectsAreVettedButNotRewritten) {
    EXPECT_TRUE(Policy::allowsRedirect(QUrl(QStringLiteral("https://i.ytimg.com/vi/dQw4w9WgXcQ/hq720.jpg"))));
    EXPECT_TRUE(Policy::allowsRedirect(QUrl(QStringLiteral("https://pbs.twimg.com/media/x.jpg"))));
    EXPECT_FALSE(Policy::allowsRedirect(QUrl(QStringLiteral("https://evil.example/x.jpg"))));
    EXPECT_FALSE(Policy::allowsRedirect(QUrl(QStringLiteral("http://pbs.twimg.com/media/x.jpg"))));
    EXPECT_FALSE(Policy::allowsRedirect(QUrl(QStringLiteral("https://pbs.twimg.com:8443/media/x.jpg"))));
    EXPECT_FALSE(Policy::allowsRedirect(QUrl(QStringLiteral("https://me:pw@pbs.twimg.com/media/x.jpg"))));
    EXPECT_FALSE(Policy::allowsRedirect(QUrl()));
}

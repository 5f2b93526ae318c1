/*
 * Checks which links SafeBrowser accepts and that QML can open no others. The first test calls the
 * C++ check directly with a table of texts and expected addresses. The second goes through the QML
 * singleton, with a recording opener in place of the real one, so no browser starts. That opener
 * is shared static state, so the test replaces it again at the end.
 */
#include "SafeBrowser.h"

#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace quorvel;

TEST(SafeBrowser, OnlyHttpLinksWithAHostAreSafe) {
    struct Case {
        std::optional<QString> text;
        std::optional<QString> url;  // what comes back
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"  \n\t ", std::nullopt},
        {"ftp://example.com/file", std::nullopt},
        {"mailto:someone@example.com", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://", std::nullopt},
        {"https:///path/only", std::nullopt},
        {"http:example.com", std::nullopt},
        {"example.com/watch", std::nullopt},
        {"https://exa mple.com/", std::nullopt},
        {"https://example.com/a b", std::nullopt},
        {"  https://example.com/watch?v=1  ", "https://example.com/watch?v=1"},
        {"https://example.com/watch\n", "https://example.com/watch"},
        {"HTTPS://Example.com/Path", "https://example.com/Path"},
        {"Http://user:pw@example.com:8080/p?q=1#f", "http://user:pw@example.com:8080/p?q=1#f"},
        {"https://xn--bcher-kva.example/", "https://xn--bcher-kva.example/"},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = SafeBrowser::urlIfSafe(c.text);
        const std::string name = c.text ? c.text->toStdString() : "(absent)";
        // An ASSERT, since the comparison below reads `c.url` and needs it to hold a value
        // whenever `url` does.
        ASSERT_EQ(url.has_value(), c.url.has_value()) << name;
        if (url) {
            EXPECT_EQ(url->toString(), *c.url) << name;
        }
    }
}

TEST(SafeBrowser, OpensOnlySafeLinksFromQml) {
    auto opened = std::make_shared<std::vector<QUrl>>();
    // The lambda shares ownership of the list, so the list lives as long as the opener that writes
    // to it.
    SafeBrowser::setOpener([opened](const QUrl& url) {
        opened->push_back(url);
        return true;
    });
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQml
        import Quorvel
        QtObject {
            property bool safe: SafeBrowser.isSafe(" https://example.com/v ")
            property bool unsafe: SafeBrowser.isSafe("file:///tmp/x")
            function openBoth() { return [SafeBrowser.open("file:///tmp/x"), SafeBrowser.open("https://example.com/v")] }
        })",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_TRUE(object->property("safe").toBool());
    EXPECT_FALSE(object->property("unsafe").toBool());
    QVariant result;
    QMetaObject::invokeMethod(object.get(), "openBoth", Q_RETURN_ARG(QVariant, result));
    // The file link is refused with false and the web link returns the opener's true. The single
    // recorded address below shows that the refused one never reached the opener.
    EXPECT_EQ(result.toList(), (QVariantList{false, true}));
    ASSERT_EQ(opened->size(), 1u);
    EXPECT_EQ(opened->front(), QUrl("https://example.com/v"));
    // Leaves an opener that opens nothing and no longer records, for whatever runs next in this
    // process.
    SafeBrowser::setOpener([](const QUrl&) { return false; });
}

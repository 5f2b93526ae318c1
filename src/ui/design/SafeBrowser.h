#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace quorvel {

// The one road from outside text (a video's page, a channel's link) to the
// user's browser: only http and https links with a host are opened.
namespace SafeBrowser {

// The link, trimmed of white space and line breaks, when it is a web link
// (WebLink) that also parses strictly as a URL; otherwise nothing. Ports, user
// information, paths and queries pass unchanged.
std::optional<QUrl> urlIfSafe(const std::optional<QString>& text);

// Opens the link in the desktop's browser when it is safe. False when it is not
// or the desktop refused.
bool open(const QString& text);

// What opens a safe link; the desktop by default. For tests.
using Opener = std::function<bool(const QUrl&)>;
void setOpener(Opener opener);

}  // namespace SafeBrowser

// SafeBrowser for QML.
class SafeBrowserObject : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SafeBrowser)
    QML_SINGLETON

public:
    explicit SafeBrowserObject(QObject* parent = nullptr) : QObject(parent) {}
    static SafeBrowserObject* create(QQmlEngine*, QJSEngine*) { return new SafeBrowserObject; }

    // Whether `open` would open the text; screens show their link actions only then.
    Q_INVOKABLE bool isSafe(const QString& text) const { return SafeBrowser::urlIfSafe(text).has_value(); }
    Q_INVOKABLE bool open(const QString& text) const { return SafeBrowser::open(text); }
};

}  // namespace quorvel

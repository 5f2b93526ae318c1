#pragma once

#include "AppViewModel.h"
#include "ClipboardWatching.h"
#include "ConnectionGroup.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace quorvel {

// The link card of the New Download form and the rules of its link: the pause
// before the details are read, Return, the Smart Mode paste (more than one
// character arriving at once queues the link), drops, and the link offered from
// the clipboard while the application is in front.
//
// The link lives in the preview model, so every writer of it (the tray's field,
// an incoming link) goes through the same link-change rule while the form is
// shown (`active`); the form's own actions write it first and run the rule once
// on the result, as a change the user made in one step.
class NewDownloadFormController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    // The form is on screen: the clipboard is watched and the link rule runs.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)

    Q_PROPERTY(QString link READ link WRITE setLink NOTIFY changed)
    Q_PROPERTY(bool linkValid READ linkValid NOTIFY changed)
    Q_PROPERTY(bool showsClearButton READ showsClearButton NOTIFY changed)
    Q_PROPERTY(bool canFetch READ canFetch NOTIFY changed)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY changed)

    Q_PROPERTY(bool smartMode READ smartMode NOTIFY changed)
    Q_PROPERTY(QString smartModeState READ smartModeState NOTIFY changed)
    Q_PROPERTY(QString smartModeAccessibleName READ smartModeAccessibleName NOTIFY changed)

    Q_PROPERTY(bool hasError READ hasError NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString errorAdvice READ errorAdvice NOTIFY changed)
    Q_PROPERTY(bool showsOpenSettings READ showsOpenSettings NOTIFY changed)

    Q_PROPERTY(bool showsPlaylistBox READ showsPlaylistBox NOTIFY changed)
    Q_PROPERTY(bool isCuratingPlaylist READ isCuratingPlaylist WRITE setIsCuratingPlaylist NOTIFY changed)
    Q_PROPERTY(bool isReadingPlaylist READ isReadingPlaylist NOTIFY changed)

    // Links from outside waiting their turn after the one the form shows.
    Q_PROPERTY(bool showsWaitingLinks READ showsWaitingLinks NOTIFY changed)
    Q_PROPERTY(QString waitingLinksText READ waitingLinksText NOTIFY changed)

    Q_PROPERTY(bool showsClipboardOffer READ showsClipboardOffer NOTIFY changed)
    Q_PROPERTY(QString clipboardURL READ clipboardURLText NOTIFY changed)
    Q_PROPERTY(QString clipboardOfferTitle READ clipboardOfferTitle NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds defaultFetchDelay{350};
    static constexpr std::chrono::milliseconds defaultClipboardInterval{1000};

    struct Environment {
        // Default: the application's clipboard.
        std::shared_ptr<ClipboardWatching> clipboard;
        // Whether the application is the one in front. Default: the
        // application's state; the live form also checks when it becomes active.
        std::function<bool()> isApplicationActive;
        std::chrono::milliseconds fetchDelay = defaultFetchDelay;
        std::chrono::milliseconds clipboardInterval = defaultClipboardInterval;
    };

    explicit NewDownloadFormController(QObject* parent = nullptr);
    explicit NewDownloadFormController(Environment environment, QObject* parent = nullptr);
    ~NewDownloadFormController() override;

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);
    bool active() const { return active_; }
    void setActive(bool active);

    QString link() const;
    void setLink(const QString& text);
    bool linkValid() const;
    bool showsClearButton() const { return !link().isEmpty(); }
    bool canFetch() const;
    bool isFetching() const;

    bool smartMode() const;
    QString smartModeState() const;
    QString smartModeAccessibleName() const;

    bool hasError() const;
    QString errorText() const;
    // Empty without advice.
    QString errorAdvice() const;
    bool showsOpenSettings() const;

    bool showsPlaylistBox() const;
    bool isCuratingPlaylist() const;
    void setIsCuratingPlaylist(bool curating);
    bool isReadingPlaylist() const;

    bool showsWaitingLinks() const { return !waitingLinksText().isEmpty(); }
    QString waitingLinksText() const;
    // What the form says of `count` links waiting their turn; empty for none.
    static QString waitingLinksSentence(int count);

    bool showsClipboardOffer() const;
    const std::optional<QString>& clipboardURL() const { return clipboardURL_; }
    QString clipboardURLText() const;
    QString clipboardOfferTitle() const;
    // Whether a delayed read is waiting.
    bool fetchPending() const { return fetchTimer_.isActive(); }

    // ---- actions ----
    Q_INVOKABLE void toggleSmartMode();
    // Return in the link field: downloads with Smart Mode or once the link's
    // details are shown, else reads them at once.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void clearInput();
    // The Paste button.
    Q_INVOKABLE void pasteFromClipboard();
    // The Fetch button; the link shown or being read is not read again.
    Q_INVOKABLE void fetch();
    Q_INVOKABLE void openSettings();
    // "Curate Tracks…": reads the playlist; the curation sheet shows while it is open.
    Q_INVOKABLE void curateTracks();
    // "Paste & Download" / "Paste & Fetch".
    Q_INVOKABLE void acceptClipboardOffer();
    Q_INVOKABLE void dismissClipboardOffer();
    // What was dropped on the link card, in order: links, else text.
    Q_INVOKABLE void acceptDrop(const QList<QUrl>& urls, const QString& text);

    // The checks the live form makes on its own (on appearing, every interval,
    // when the application comes to the front).
    void checkClipboard();
    void applicationBecameActive();

signals:
    void vmChanged();
    void activeChanged();
    void changed();

private:
    PreviewViewModel* preview() const;
    AppSettings settings() const;
    void appear();
    void disappear();
    void linkChanged();
    bool downloadIfPasted(const QString& before, const QString& after);
    // Smart Mode queues a link that arrived whole at once, at the default quality.
    AppViewModel::DownloadOutcome downloadAtOnce();
    void markClipboardHandled();
    void setClipboardURL(std::optional<QString> url);
    void acceptDroppedLink(const QString& link);
    void failDrop(const QString& message, const char* logPrefix);
    // Runs a form action that writes the link, as one change the user made.
    void writingLink(const std::function<void()>& action);

    Environment environment_;
    QTimer fetchTimer_;
    QTimer clipboardTimer_;
    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;
    bool active_ = false;
    int ownWrites_ = 0;

    QString lastLinkValue_;
    std::optional<QString> clipboardURL_;
    std::optional<quint64> handledClipboardChange_;
};

}  // namespace quorvel

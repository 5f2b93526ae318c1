#pragma once

#include "AppViewModel.h"
#include "VideoMetadata.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

// What the preview card shows of a video's details. Everything but the page
// link is shown as plain text.
struct PreviewCardContent {
    QString title;                   // "Untitled" without one
    std::optional<QString> siteTag;  // on the poster: the site, when it has a name
    QString site;                    // the source line: the site as stored, "Video" without one
    std::optional<QString> uploader;
    std::optional<QString> duration;  // the running time's time code
    QString thumbnailURL;
    // Sound, and formats that all say they carry no picture (details without
    // formats count as audio).
    bool isAudio = false;
    // "Open in Browser" only for a safe web link.
    std::optional<QUrl> pageURL;

    static PreviewCardContent from(const VideoMetadata& details);
    bool operator==(const PreviewCardContent&) const = default;
};

// The preview card under the link field: the details of the link, once read.
class PreviewCardModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(bool hasPreview READ hasPreview NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(bool showsSiteTag READ showsSiteTag NOTIFY changed)
    Q_PROPERTY(QString siteTag READ siteTag NOTIFY changed)
    Q_PROPERTY(QString site READ site NOTIFY changed)
    Q_PROPERTY(bool showsUploader READ showsUploader NOTIFY changed)
    Q_PROPERTY(QString uploader READ uploader NOTIFY changed)
    Q_PROPERTY(bool showsDuration READ showsDuration NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QString thumbnailURL READ thumbnailURL NOTIFY changed)
    Q_PROPERTY(bool isAudio READ isAudio NOTIFY changed)
    // The poster's placeholder symbol, and how far it moves right so that a
    // play triangle looks centred.
    Q_PROPERTY(QString placeholderSymbol READ placeholderSymbol NOTIFY changed)
    Q_PROPERTY(qreal placeholderSymbolOffset READ placeholderSymbolOffset NOTIFY changed)
    Q_PROPERTY(bool canOpenInBrowser READ canOpenInBrowser NOTIFY changed)

public:
    explicit PreviewCardModel(QObject* parent = nullptr);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);

    const std::optional<PreviewCardContent>& content() const { return content_; }
    bool hasPreview() const { return content_.has_value(); }
    QString title() const { return content_ ? content_->title : QString(); }
    bool showsSiteTag() const { return content_ && content_->siteTag; }
    QString siteTag() const { return showsSiteTag() ? *content_->siteTag : QString(); }
    QString site() const { return content_ ? content_->site : QString(); }
    bool showsUploader() const { return content_ && content_->uploader; }
    QString uploader() const { return showsUploader() ? *content_->uploader : QString(); }
    bool showsDuration() const { return content_ && content_->duration; }
    QString duration() const { return showsDuration() ? *content_->duration : QString(); }
    QString thumbnailURL() const { return content_ ? content_->thumbnailURL : QString(); }
    bool isAudio() const { return content_ && content_->isAudio; }
    QString placeholderSymbol() const;
    qreal placeholderSymbolOffset() const { return isAudio() ? 0 : 1.5; }
    bool canOpenInBrowser() const { return content_ && content_->pageURL; }

    // Opens the video's page in the browser; false when there is no safe one.
    Q_INVOKABLE bool openInBrowser() const;

signals:
    void vmChanged();
    void changed();

private:
    void refresh();

    QPointer<AppViewModel> vm_;
    QMetaObject::Connection connection_;
    std::optional<PreviewCardContent> content_;
};

}  // namespace quorvel

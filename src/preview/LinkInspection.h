#pragma once

#include "DownloadQuality.h"
#include "EngineReads.h"
#include "VideoMetadata.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorvel {

// The reading of one link's details for the form: the details shown and the
// link they belong to, the read running for it, the sentence and advice of a
// failed read, the quality tiers the details offer, and the last links read.
//
// Lives on the GUI thread. A read runs the engine on a worker with a stop that
// kills the engine's process group; its answer is applied only while its
// generation is still current, so a superseded or cancelled read writes nothing.
class LinkInspection : public QObject {
    Q_OBJECT

public:
    // Most links whose details are remembered.
    static constexpr int cacheLimit = 20;

    // `wantedLink` gives the link the form holds now, trimmed; `recordHealth`
    // (may be empty) hears whether each read that reached the engine worked.
    LinkInspection(EngineReads& reads, std::function<QString()> wantedLink, std::function<void(bool)> recordHealth,
                   QObject* parent = nullptr);
    // Stops the read; nothing it finds is written afterwards.
    ~LinkInspection() override;

    // Reads the details of `link`, a trimmed web link, in the background.
    void start(const QString& link);
    // Shows details already read for `link`.
    void show(const VideoMetadata& details, const QString& link);
    // Stops the read and forgets the details, the error and the tiers.
    void cancel();
    // A sentence under the link field from outside a read.
    void setError(const std::optional<QString>& message);

    bool isFreshOrFetching(const QString& trimmedLink) const;
    // The cached details under exactly this text (the caller trims).
    std::optional<VideoMetadata> cachedMetadata(const QString& link) const;
    // The cache's keys, oldest stored first.
    const QStringList& cacheOrder() const { return cacheOrder_; }

    const std::optional<QString>& previewURL() const { return previewURL_; }
    const std::optional<VideoMetadata>& preview() const { return preview_; }
    bool isFetching() const { return isFetching_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<QString>& errorAdvice() const { return errorAdvice_; }
    bool isErrorAgeGated() const { return isErrorAgeGated_; }
    const QList<DownloadQuality>& availableQualities() const { return availableQualities_; }
    std::optional<qint64> availableMaxHeight() const { return availableMaxHeight_; }

signals:
    void previewURLChanged();
    void previewChanged();
    void isFetchingChanged();
    void errorChanged();
    void errorAdviceChanged();
    void isErrorAgeGatedChanged();
    void availableQualitiesChanged();
    void availableMaxHeightChanged();
    // New details and their tiers are shown: the choice of quality follows them.
    void detailsShown();
    // A read ended for a link the form no longer holds, written by someone who
    // did not cancel it.
    void overtaken();

private:
    void finish(quint64 id, const QString& link, const EngineReads::Stop& task, EngineReads::Outcome<VideoMetadata>);
    void remember(const VideoMetadata& details, const QString& link);

    EngineReads& reads_;
    const std::function<QString()> wantedLink_;
    const std::function<void(bool)> recordHealth_;

    std::optional<QString> previewURL_;
    std::optional<VideoMetadata> preview_;
    bool isFetching_ = false;
    std::optional<QString> error_;
    std::optional<QString> errorAdvice_;
    bool isErrorAgeGated_ = false;
    QList<DownloadQuality> availableQualities_;
    std::optional<qint64> availableMaxHeight_;

    EngineReads::Stop task_;
    quint64 requestID_ = 0;
    QHash<QString, VideoMetadata> cache_;
    QStringList cacheOrder_;
};

}  // namespace quorvel

#pragma once

#include "EngineReads.h"
#include "VideoMetadata.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <optional>

namespace quorvel {

// A playlist's or collection's entries read for the curation sheet, and whether
// the sheet is open. GUI thread only; the read runs the engine on a worker, and
// only the newest read is ever listed.
class PlaylistListing : public QObject {
    Q_OBJECT

public:
    // Most entries a listing asks for.
    static constexpr qint64 entryLimit = 500;

    explicit PlaylistListing(EngineReads& reads, QObject* parent = nullptr);
    // Stops the read; nothing it finds is written afterwards.
    ~PlaylistListing() override;

    // Opens the sheet and reads the entries of `link`, a trimmed web link.
    void fetch(const QString& link);
    // Stops the current reading; the sheet, its entries and its error stay.
    void cancel();
    // The entries the sheet lists for its filtered entries: each with its
    // position in `entries`, in list order, matched by stable identity.
    static QList<QPair<int, FlatPlaylistEntry>> listedEntries(const QList<FlatPlaylistEntry>& entries,
                                                              const QList<FlatPlaylistEntry>& filtered);

    bool isCurating() const { return isCurating_; }
    void setIsCurating(bool curating);
    bool isFetching() const { return isFetching_; }
    // The link whose entries the sheet lists or reads.
    const QString& link() const { return link_; }
    const QList<FlatPlaylistEntry>& entries() const { return entries_; }
    const std::optional<QString>& fetchError() const { return fetchError_; }

signals:
    void isCuratingChanged();
    void isFetchingChanged();
    void entriesChanged();
    void fetchErrorChanged();

private:
    void finish(quint64 id, const EngineReads::Stop& task, EngineReads::Outcome<QList<FlatPlaylistEntry>> outcome);

    EngineReads& reads_;
    bool isCurating_ = false;
    bool isFetching_ = false;
    QList<FlatPlaylistEntry> entries_;
    std::optional<QString> fetchError_;
    QString link_;
    EngineReads::Stop task_;
    quint64 requestID_ = 0;
};

}  // namespace quorvel

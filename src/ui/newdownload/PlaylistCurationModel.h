#pragma once

#include "AppSettings.h"
#include "AppViewModel.h"
#include "ConnectionGroup.h"
#include "DownloadItem.h"
#include "DownloadQuality.h"
#include "VideoMetadata.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

namespace quorvel {

// The playlist curation sheet: the entries the preview model read for the
// form's playlist link, narrowed by a filter, one row per listed entry with its
// position in the whole playlist; the selection; the options every queued track
// shares; and the Download that queues the chosen entries as one batch.
//
// Entries are told apart by a key made once per list: the entry's id, else its
// link, else "#" and its position. The selection holds keys, so it survives
// filtering; the bulk choices (all, none, the first 5 or 10) ignore the filter.
//
// Presenting the sheet (the preview model's curating flag turning on) starts
// its state afresh: no filter, no selection, numbering on, the options from the
// settings. A list that arrives while nothing is selected selects every entry.
class PlaylistCurationModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quorvel::AppViewModel* vm READ vm WRITE setVm NOTIFY vmChanged)
    Q_PROPERTY(QString filterText READ filterText WRITE setFilterText NOTIFY filterTextChanged)
    // The sheet is shown: the preview model's curating flag.
    Q_PROPERTY(bool presented READ presented NOTIFY presentedChanged)

    // Which body the sheet shows: one of Body.
    Q_PROPERTY(int body READ body NOTIFY stateChanged)
    Q_PROPERTY(bool isFetching READ isFetching NOTIFY stateChanged)
    Q_PROPERTY(QString fetchError READ fetchError NOTIFY stateChanged)
    Q_PROPERTY(QString headerSubtitle READ headerSubtitle NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    Q_PROPERTY(int entryCount READ entryCount NOTIFY selectionChanged)
    Q_PROPERTY(QString downloadTitle READ downloadTitle NOTIFY selectionChanged)
    Q_PROPERTY(QString downloadAccessibleName READ downloadAccessibleName NOTIFY selectionChanged)
    Q_PROPERTY(bool canDownload READ canDownload NOTIFY selectionChanged)

    Q_PROPERTY(bool sequentialNumbering READ sequentialNumbering WRITE setSequentialNumbering NOTIFY optionsChanged)
    // Index into qualityLabels; −1 for a quality the picker does not offer.
    Q_PROPERTY(int qualityIndex READ qualityIndex WRITE setQualityIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList qualityLabels READ qualityLabels CONSTANT)
    Q_PROPERTY(bool showsAudioFormat READ showsAudioFormat NOTIFY optionsChanged)
    Q_PROPERTY(int audioFormatIndex READ audioFormatIndex WRITE setAudioFormatIndex NOTIFY optionsChanged)
    Q_PROPERTY(QStringList audioFormatLabels READ audioFormatLabels CONSTANT)
    Q_PROPERTY(bool enableSponsorBlock READ enableSponsorBlock WRITE setEnableSponsorBlock NOTIFY optionsChanged)
    Q_PROPERTY(bool downloadSubtitles READ downloadSubtitles WRITE setDownloadSubtitles NOTIFY optionsChanged)

public:
    enum Body { Reading, Failed, Listing };
    Q_ENUM(Body)

    enum Role {
        KeyRole = Qt::UserRole + 1,
        PositionTextRole,
        TitleRole,
        UploaderRole,
        DurationTextRole,
        SelectedRole,
        CheckSymbolRole,
        CheckAccessibleNameRole,
    };

    // What every queued track of one Download shares.
    struct BatchOptions {
        // The playlist's own link: names the site and decides whether an id
        // alone can be turned into a watch page.
        QString playlistURL;
        bool sequentialNumbering = true;
        // The sheet's quality, audio format (used only with audio only),
        // sponsor-segment and subtitle choices.
        DownloadOptions chosen{.audioFormat = AudioFormat::mp3};
        // Sponsor-segment action and categories, subtitle language and mode,
        // and the browser sign-in to borrow.
        AppSettings settings;
    };

    explicit PlaylistCurationModel(QObject* parent = nullptr);

    // The entries' keys, made once per list.
    static QStringList keysFor(const QList<FlatPlaylistEntry>& entries);
    // The positions listed for a filter text: those whose key is the key of an
    // entry whose title or uploader contains the trimmed text, ignoring case and
    // accents; every position for a blank filter.
    static QList<int> listedPositions(const QList<FlatPlaylistEntry>& entries, const QStringList& keys,
                                      const QString& filterText);
    // One queue item per selected entry, in playlist order. An entry without a
    // web link is skipped, unless the playlist is on the main video site and the
    // entry has an id, which then gives its watch page.
    static QList<DownloadItem> buildBatch(const QList<FlatPlaylistEntry>& entries, const QStringList& keys,
                                          const QSet<QString>& selected, const BatchOptions& options);
    // "01 - Title": the playlist position padded to the digits of the entry
    // count, at least two.
    static QString numberedName(int position, qsizetype entryCount, const QString& name);

    AppViewModel* vm() const { return vm_; }
    void setVm(AppViewModel* vm);

    const QString& filterText() const { return filterText_; }
    void setFilterText(const QString& text);

    bool presented() const;
    int body() const;
    bool isFetching() const;
    QString fetchError() const;
    QString headerSubtitle() const;
    int selectedCount() const { return int(selected_.size()); }
    int entryCount() const { return int(entries_.size()); }
    QString downloadTitle() const;
    QString downloadAccessibleName() const;
    bool canDownload() const { return !selected_.isEmpty() && !isFetching(); }
    const QSet<QString>& selectedKeys() const { return selected_; }
    const QStringList& keys() const { return keys_; }

    bool sequentialNumbering() const { return sequentialNumbering_; }
    void setSequentialNumbering(bool on);
    int qualityIndex() const;
    void setQualityIndex(int index);
    static QStringList qualityLabels();
    bool showsAudioFormat() const { return chosen_.isAudioOnly(); }
    int audioFormatIndex() const;
    void setAudioFormatIndex(int index);
    static QStringList audioFormatLabels();
    bool enableSponsorBlock() const { return chosen_.enableSponsorBlock; }
    void setEnableSponsorBlock(bool on);
    bool downloadSubtitles() const { return chosen_.downloadSubtitles; }
    void setDownloadSubtitles(bool on);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Selects or deselects the row's entry.
    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void deselectAll();
    // Exactly the first `count` entries of the whole playlist.
    Q_INVOKABLE void selectFirst(int count);
    Q_INVOKABLE void retry();
    // Close and Cancel: stops a reading and closes the sheet.
    Q_INVOKABLE void cancel();
    // Queues the selection as one batch (possibly empty), closes the sheet,
    // resets the form and shows the Queue.
    Q_INVOKABLE void download();

signals:
    void vmChanged();
    void filterTextChanged();
    void presentedChanged();
    void stateChanged();
    void selectionChanged();
    void optionsChanged();

private:
    PreviewViewModel* preview() const;
    // The sheet is presented: everything of its own starts afresh.
    void present();
    void entriesChanged();
    void curatingChanged();
    void relist();
    void setSelection(QSet<QString> keys);
    void announceSelectionRows();

    QPointer<AppViewModel> vm_;
    ConnectionGroup connections_;

    QList<FlatPlaylistEntry> entries_;
    QStringList keys_;
    QList<int> rows_;  // listed positions in entries_
    QSet<QString> selected_;
    QString filterText_;
    bool sequentialNumbering_ = true;
    // The quality, audio format, sponsor-segment and subtitle choices.
    DownloadOptions chosen_{.audioFormat = AudioFormat::mp3};
};

}  // namespace quorvel

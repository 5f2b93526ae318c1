#pragma once

#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

namespace quorvel {

// The folder chooser's model: the folder shown, its subfolders (in the order
// file managers use), the one selected, and making a new folder there. What is
// chosen is the selected subfolder, or the folder shown when none is selected,
// so a folder without subfolders can be chosen too. Listings and new folders
// are made off the GUI thread; a listing overtaken by another is dropped. The
// name typed for a new folder is judged as it is typed: the sentence shown is
// about that name, and a failed attempt's sentence stays only until the name
// changes.
class FolderChooserModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString folder READ folder NOTIFY folderChanged)
    Q_PROPERTY(bool canGoUp READ canGoUp NOTIFY folderChanged)
    Q_PROPERTY(int selectedRow READ selectedRow WRITE setSelectedRow NOTIFY selectionChanged)
    Q_PROPERTY(QUrl chosenFolder READ chosenFolder NOTIFY selectionChanged)
    Q_PROPERTY(bool canChoose READ canChoose NOTIFY selectionChanged)
    Q_PROPERTY(bool isListing READ isListing NOTIFY listingChanged)
    // The name typed for a new folder.
    Q_PROPERTY(QString newFolderName READ newFolderName WRITE setNewFolderName NOTIFY newFolderNameChanged)
    Q_PROPERTY(bool canMakeNewFolder READ canMakeNewFolder NOTIFY newFolderNameChanged)
    // Why the name typed can't be a new folder's, or why the last one was not
    // made; empty otherwise.
    Q_PROPERTY(QString problem READ problem NOTIFY problemChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1, PathRole };

    explicit FolderChooserModel(QObject* parent = nullptr);
    // `executor` absent: the Qt event loop.
    explicit FolderChooserModel(std::shared_ptr<MainThreadExecutor> executor, QObject* parent = nullptr);

    QString folder() const { return folder_; }
    bool canGoUp() const;
    int selectedRow() const { return selectedRow_; }
    void setSelectedRow(int row);
    QUrl chosenFolder() const;
    // Once a folder is shown.
    bool canChoose() const { return !folder_.isEmpty(); }
    bool isListing() const { return listing_ > 0; }
    QString problem() const { return problem_; }
    QString newFolderName() const { return newFolderName_; }
    void setNewFolderName(const QString& name);
    bool canMakeNewFolder() const;

    // Shows `folder`, or the nearest folder above it that exists, or the home folder.
    Q_INVOKABLE void start(const QString& folder);
    Q_INVOKABLE void enter(int row);
    Q_INVOKABLE void goUp();
    // Makes a folder of the name typed in the folder shown, then shows it; the
    // name typed empties.
    Q_INVOKABLE void makeNewFolder();
    // Why `name` can't be a new folder's among `names` (the folder's subfolders);
    // empty when it can, and for a name not yet typed.
    static QString nameProblem(const QString& name, const QStringList& names);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Listing {
        QString folder;     // the folder listed (an existing one)
        QStringList names;  // its subfolders, hidden ones left out, in name order
        QString problem;    // what went wrong before it, when something did
    };
    // Lists `folder`, or the nearest existing folder above it, else `fallback`.
    static Listing list(const QString& folder, const QString& fallback);
    // Makes `name` in `folder`; its path, or the sentence of why not.
    static std::pair<std::optional<QString>, QString> make(const QString& folder, const QString& name);

signals:
    void folderChanged();
    void selectionChanged();
    void listingChanged();
    void problemChanged();
    void newFolderNameChanged();

private:
    void show(const QString& folder);
    void apply(Listing listing, quint64 generation);
    void setProblem(const QString& problem);

    std::shared_ptr<MainThreadExecutor> executor_;
    QString folder_;
    QStringList names_;
    int selectedRow_ = -1;
    int listing_ = 0;
    quint64 generation_ = 0;
    QString problem_;
    QString newFolderName_;
    LifetimeToken lifetime_;
};

}  // namespace quorvel

/*
 * Lists the subfolders of one folder as a model and lets the user step through the tree, pick a
 * row or make a new folder. Listing and making folders run as background jobs: start(), enter()
 * and goUp() go through show(), while makeNewFolder() has a job of its own, and both hand a
 * Listing to apply(). `listing_` counts the jobs under way, and `generation_` numbers the requests
 * so that only the newest result is applied. Until then the old folder and names stay in place.
 */
#include "FolderChooserModel.h"

#include "BackgroundWork.h"
#include "LiveMainThreadExecutor.h"
#include "NameCollation.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace quorvel {

FolderChooserModel::FolderChooserModel(QObject* parent) : FolderChooserModel(nullptr, parent) {}

// A null executor is replaced by a live one, which is what the constructor above relies on.
FolderChooserModel::FolderChooserModel(std::shared_ptr<MainThreadExecutor> executor, QObject* parent)
    : QAbstractListModel(parent),
      executor_(executor ? std::move(executor) : std::make_shared<LiveMainThreadExecutor>()) {}

bool FolderChooserModel::canGoUp() const {
    // The empty path is tested first because QDir takes it for the current directory.
    return !folder_.isEmpty() && !QDir(folder_).isRoot();
}

void FolderChooserModel::setSelectedRow(int row) {
    // A row out of range becomes -1, no selection, so chosenFolder() can index the names without a
    // check.
    if (row < -1 || row >= names_.size()) row = -1;
    if (row == selectedRow_) return;
    selectedRow_ = row;
    emit selectionChanged();
}

QUrl FolderChooserModel::chosenFolder() const {
    if (folder_.isEmpty()) return {};
    if (selectedRow_ >= 0) return QUrl::fromLocalFile(QDir(folder_).filePath(names_[selectedRow_]));
    return QUrl::fromLocalFile(folder_);
}

void FolderChooserModel::start(const QString& folder) {
    setNewFolderName({});
    // Needed even after the line above: setNewFolderName() returns early when the name is already
    // empty and would leave an earlier problem standing.
    setProblem({});
    show(folder);
}

void FolderChooserModel::enter(int row) {
    if (row < 0 || row >= names_.size()) return;
    setProblem({});
    show(QDir(folder_).filePath(names_[row]));
}

void FolderChooserModel::goUp() {
    if (!canGoUp()) return;
    setProblem({});
    QDir above(folder_);
    // If the parent no longer exists, cdUp() fails and leaves the path as it was; list() then
    // climbs to the nearest folder that does.
    above.cdUp();
    show(above.absolutePath());
}

// An empty name gives no sentence, so an untouched field shows no complaint; canMakeNewFolder()
// rules it out separately. The other tests use the trimmed name, the one the folder would get: "
// docs " clashes with "docs".
QString FolderChooserModel::nameProblem(const QString& name, const QStringList& names) {
    if (name.isEmpty()) return {};
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return tr("A folder name can't be blank.");
    if (trimmed.contains(u'/')) return tr("A folder name can't hold “/”.");
    if (trimmed == u'.' || trimmed == QLatin1StringView("..")) return tr("A folder name can't be “.” or “..”.");
    if (names.contains(trimmed)) return tr("“%1” is already here.").arg(trimmed);
    return {};
}

void FolderChooserModel::setNewFolderName(const QString& name) {
    if (name == newFolderName_) return;
    newFolderName_ = name;
    emit newFolderNameChanged();
    setProblem(nameProblem(newFolderName_, names_));
}

bool FolderChooserModel::canMakeNewFolder() const {
    return !folder_.isEmpty() && !newFolderName_.trimmed().isEmpty() && nameProblem(newFolderName_, names_).isEmpty();
}

void FolderChooserModel::makeNewFolder() {
    if (!canMakeNewFolder()) return;
    const QString name = newFolderName_.trimmed();
    // Cleared before the job starts, so whatever the field holds when the result arrives was typed
    // meanwhile. apply() depends on this to choose which problem to show.
    setNewFolderName({});
    // The callback takes this count down before apply() can drop an outdated result, so the count
    // stays balanced however many requests overlap.
    ++listing_;
    emit listingChanged();
    const quint64 generation = ++generation_;
    runInBackground(
        executor_, lifetime_.watch(),
        [folder = folder_, name, fallback = QDir::homePath()] {
            // On success the new folder is listed, which moves the chooser into it. On failure the
            // folder it was tried in is listed again, with the problem attached.
            auto [made, problem] = make(folder, name);
            Listing listing = list(made.value_or(folder), fallback);
            listing.problem = problem;
            return listing;
        },
        [this, generation](Listing listing) {
            --listing_;
            emit listingChanged();
            apply(std::move(listing), generation);
        });
}

void FolderChooserModel::show(const QString& folder) {
    ++listing_;
    emit listingChanged();
    // If request 1 is still running when request 2 is made, the result of 1 no longer matches
    // `generation_` and is dropped, whichever finishes first.
    const quint64 generation = ++generation_;
    runInBackground(
        executor_, lifetime_.watch(), [folder, fallback = QDir::homePath()] { return list(folder, fallback); },
        [this, generation](Listing listing) {
            --listing_;
            emit listingChanged();
            apply(std::move(listing), generation);
        });
}

void FolderChooserModel::apply(Listing listing, quint64 generation) {
    // A later start, step or new folder has asked for another listing.
    if (generation != generation_) return;
    beginResetModel();
    names_ = std::move(listing.names);
    endResetModel();
    // Compared before the next line overwrites the old folder.
    const bool moved = folder_ != listing.folder;
    folder_ = std::move(listing.folder);
    // The rows have been replaced, so the old number could point at a different folder.
    selectedRow_ = -1;
    if (moved) emit folderChanged();
    emit selectionChanged();
    // Sent although the name is the same: canMakeNewFolder() also depends on the folder and the
    // names, which have just been replaced.
    emit newFolderNameChanged();
    // A name typed meanwhile is what the sentence is about.
    if (newFolderName_.isEmpty()) {
        if (!listing.problem.isEmpty()) setProblem(listing.problem);
    } else {
        setProblem(nameProblem(newFolderName_, names_));
    }
}

void FolderChooserModel::setProblem(const QString& problem) {
    if (problem == problem_) return;
    problem_ = problem;
    emit problemChanged();
}

FolderChooserModel::Listing FolderChooserModel::list(const QString& folder, const QString& fallback) {
    QString at = folder.isEmpty() ? fallback : QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // Climbs to the nearest folder that exists: if only "/a" is there, "/a/b/c" becomes "/a/b" and
    // then "/a". A root is its own parent, and that ends the climb at the fallback.
    while (!QFileInfo(at).isDir()) {
        const QString above = QFileInfo(at).absolutePath();
        if (above == at) {
            at = fallback;
            break;
        }
        at = above;
    }
    Listing listing{at, QDir(at).entryList(QDir::Dirs | QDir::NoDotAndDotDot), {}};
    std::sort(listing.names.begin(), listing.names.end(),
              [](const QString& a, const QString& b) { return NameCollation::compare(a, b) < 0; });
    return listing;
}

std::pair<std::optional<QString>, QString> FolderChooserModel::make(const QString& folder, const QString& name) {
    const QString path = QDir(folder).filePath(name);
    // nameProblem() knows only the folders listed, so a plain file of the same name is caught
    // here.
    if (QFileInfo::exists(path)) return {std::nullopt, tr("“%1” is already here.").arg(name)};
    if (!QDir(folder).mkdir(name)) return {std::nullopt, tr("Couldn't make the folder “%1” here.").arg(name)};
    return {path, {}};
}

int FolderChooserModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(names_.size());
}

QVariant FolderChooserModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    switch (role) {
        case Qt::DisplayRole:
        case NameRole:
            return names_[index.row()];
        case PathRole:
            return QDir(folder_).filePath(names_[index.row()]);
    }
    return {};
}

QHash<int, QByteArray> FolderChooserModel::roleNames() const {
    return {{NameRole, "name"}, {PathRole, "path"}};
}

}  // namespace quorvel

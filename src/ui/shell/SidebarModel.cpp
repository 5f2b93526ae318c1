/*
 * Presents the enum's cases as sidebar rows. Row numbers come straight from the order of
 * `allCases()`, and `selection_` is used as an index into that same list, so the order of the
 * cases decides both what a row shows and what a selection means. Symbols and sections come from
 * switches over the enum. Setters store first and signal afterwards, so listeners read the new
 * state.
 */
#include "SidebarModel.h"

#include "MainWindowBanners.h"

#include <QCoreApplication>

#include <algorithm>

namespace quorvel {

namespace {

const QList<SidebarSelection>& rows() {
    return allCases<SidebarSelection>();
}

}  // namespace

SidebarModel::SidebarModel(QObject* parent) : QAbstractListModel(parent) {}

int SidebarModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows().size());
}

QVariant SidebarModel::data(const QModelIndex& index, int role) const {
    // Stops indexes that are out of range or belong to another model before they reach
    // `rows().at()`.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const SidebarSelection destination = rows().at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return rawValue(destination);
        // Symbol and section are computed on each read, so a section name follows the translation
        // installed at that time.
        case SymbolRole:
            return symbol(destination);
        case SectionRole:
            return section(destination);
        case BadgeRole:
            // Only the queue row carries a number; the others give an empty string, as the queue
            // row does when its count is 0 or below.
            if (destination != SidebarSelection::queue) return QString();
            return sidebarCountBadge(queueCount_).value_or(QString());
        default:
            return {};
    }
}

QHash<int, QByteArray> SidebarModel::roleNames() const {
    return {{TitleRole, "title"}, {SymbolRole, "symbol"}, {SectionRole, "section"}, {BadgeRole, "badge"}};
}

void SidebarModel::setQueueCount(int count) {
    if (count == queueCount_) return;
    // Both badges are worked out while the old count is still stored. From 2 to 3 the text changes
    // and the row is refreshed; from -1 to 0 neither has a badge, so only `queueCountChanged` goes
    // out.
    const bool badgeChanged = sidebarCountBadge(count) != sidebarCountBadge(queueCount_);
    queueCount_ = count;
    emit queueCountChanged();
    if (!badgeChanged) return;
    const QModelIndex queueRow = index(int(rows().indexOf(SidebarSelection::queue)));
    emit dataChanged(queueRow, queueRow, {BadgeRole});
}

void SidebarModel::setSelection(int selection) {
    if (selection == selection_) return;
    selection_ = selection;
    emit selectionChanged();
}

QString SidebarModel::destinationTitle() const {
    // `setSelection()` takes any integer, so the range is checked here, before indexing.
    if (selection_ < 0 || selection_ >= rows().size()) return {};
    return rawValue(rows().at(selection_));
}

QString SidebarModel::windowTitle() const {
    // Falls back to the application name alone when the selection names no row.
    if (selection_ < 0 || selection_ >= rows().size()) return QStringLiteral("Quorvel");
    return windowTitle(rows().at(selection_));
}

QString SidebarModel::symbol(SidebarSelection destination) {
    switch (destination) {
        case SidebarSelection::newDownload:
            return QStringLiteral("plus.circle");
        case SidebarSelection::queue:
            return QStringLiteral("tray.full");
        case SidebarSelection::library:
            return QStringLiteral("books.vertical");
        case SidebarSelection::channels:
            return QStringLiteral("play.tv");
        case SidebarSelection::settings:
            return QStringLiteral("gear");
    }
    // Reached only by a value outside the listed cases; a new destination needs its own case here
    // and in `section()`.
    return {};
}

QString SidebarModel::section(SidebarSelection destination) {
    switch (destination) {
        case SidebarSelection::newDownload:
        case SidebarSelection::queue:
            return tr("Downloads");
        case SidebarSelection::library:
        case SidebarSelection::channels:
            return tr("Library");
        case SidebarSelection::settings:
            return tr("Application");
    }
    return {};
}

QString SidebarModel::windowTitle(SidebarSelection destination) {
    return rawValue(destination) + QStringLiteral(" — Quorvel");
}

// Works from the given selection and leaves `selection_` untouched; the caller applies the result.
// Row 0 with step -1 stays 0, and a step past the end stays on the last row.
int SidebarModel::moved(int selection, int step) const {
    return std::clamp(selection + step, 0, int(rows().size()) - 1);
}

}  // namespace quorvel

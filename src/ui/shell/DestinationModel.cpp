/*
 * Serves one static table both as a flat list model and as a lookup for the selected destination.
 * `selection_` holds an enum value, not a row; `currentRow()` searches the table for it, and the
 * title, symbol, screen and window title all go through that search. Row-based helpers such as
 * `screenAt()` index the table directly. The queue count affects only the queue row's badge.
 */
#include "DestinationModel.h"

#include "MainWindowBanners.h"

#include <algorithm>

namespace quorvel {

// Built on the first call and kept for the life of the program, which is why `current()` can hand
// out pointers into it. Section names are only marked for translation here; `data()` translates
// them on each read.
const QList<Destination>& DestinationModel::table() {
    static const QList<Destination> destinations{
        {SidebarSelection::newDownload, QStringLiteral("plus.circle"), QT_TR_NOOP("Downloads"),
         QStringLiteral("Ctrl+1"), QStringLiteral("newdownload/NewDownloadView.qml")},
        {SidebarSelection::queue, QStringLiteral("tray.full"), QT_TR_NOOP("Downloads"), QStringLiteral("Ctrl+2"),
         QStringLiteral("queue/QueueView.qml")},
        {SidebarSelection::library, QStringLiteral("books.vertical"), QT_TR_NOOP("Library"), QStringLiteral("Ctrl+3"),
         QStringLiteral("library/LibraryView.qml")},
        {SidebarSelection::channels, QStringLiteral("play.tv"), QT_TR_NOOP("Library"), QStringLiteral("Ctrl+4"),
         QStringLiteral("channels/ChannelsView.qml")},
        {SidebarSelection::settings, QStringLiteral("gear"), QT_TR_NOOP("Application"), QStringLiteral("Ctrl+5"),
         QStringLiteral("settings/SettingsView.qml")},
    };
    return destinations;
}

DestinationModel::DestinationModel(QObject* parent) : QAbstractListModel(parent) {}

// A valid parent means a row is being asked for children, and a flat list has none.
int DestinationModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(table().size());
}

QVariant DestinationModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid, foreign, out-of-range or nested indexes, so the table lookup below gets a
    // row that exists.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Destination& destination = table().at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return rawValue(destination.selection);
        case SymbolRole:
            return destination.symbol;
        case SectionRole:
            return tr(destination.section);
        case BadgeRole:
            // Other rows return an empty string rather than an invalid variant, so the role has
            // the same type on each row.
            if (destination.selection != SidebarSelection::queue) return QString();
            return sidebarCountBadge(queueCount_).value_or(QString());
        case KeysRole:
            return destination.shortcut;
        case SelectionRole:
            return int(destination.selection);
        default:
            return {};
    }
}

// Replaces the base class's names instead of extending them, so QML delegates see just these six
// roles.
QHash<int, QByteArray> DestinationModel::roleNames() const {
    return {{TitleRole, "title"}, {SymbolRole, "symbol"}, {SectionRole, "section"},
            {BadgeRole, "badge"}, {KeysRole, "keys"},     {SelectionRole, "selection"}};
}

void DestinationModel::setQueueCount(int count) {
    if (count == queueCount_) return;
    // Compares the badge texts, not the counts: going from 0 to -1 changes the count but leaves
    // both badges absent, so the row needs no repaint. This must run before `queueCount_` is
    // overwritten.
    const bool badgeChanged = sidebarCountBadge(count) != sidebarCountBadge(queueCount_);
    queueCount_ = count;
    emit queueCountChanged();
    if (!badgeChanged) return;
    for (int row = 0; row < table().size(); ++row) {
        // Finds the row by its enum value, so reordering the table doesn't break the update.
        if (table().at(row).selection != SidebarSelection::queue) continue;
        emit dataChanged(index(row), index(row), {BadgeRole});
    }
}

// Accepts any integer. A value that matches no destination makes `currentRow()` -1 and the window
// title the bare application name.
void DestinationModel::setSelection(int selection) {
    if (selection == selection_) return;
    selection_ = selection;
    emit selectionChanged();
}

const Destination* DestinationModel::current() const {
    const int row = currentRow();
    return row < 0 ? nullptr : &table().at(row);
}

int DestinationModel::currentRow() const {
    const auto& destinations = table();
    const auto found = std::find_if(destinations.begin(), destinations.end(),
                                    [this](const Destination& d) { return int(d.selection) == selection_; });
    return found == destinations.end() ? -1 : int(found - destinations.begin());
}

QString DestinationModel::destinationTitle() const {
    const Destination* destination = current();
    return destination ? rawValue(destination->selection) : QString();
}

QString DestinationModel::destinationSymbol() const {
    const Destination* destination = current();
    return destination ? destination->symbol : QString();
}

QUrl DestinationModel::screen() const {
    const Destination* destination = current();
    return destination ? screenURL(*destination) : QUrl();
}

QString DestinationModel::windowTitle() const {
    const Destination* destination = current();
    return destination ? windowTitle(destination->selection) : QStringLiteral("Quorvel");
}

QString DestinationModel::windowTitle(SidebarSelection destination) {
    return rawValue(destination) + QStringLiteral(" — Quorvel");
}

QUrl DestinationModel::screenURL(const Destination& destination) {
    // The table's paths are relative, so the prefix has to end in a slash.
    return QUrl(QStringLiteral("qrc:/qt/qml/Quorvel/") + destination.screen);
}

QUrl DestinationModel::screenAt(int row) const {
    return row >= 0 && row < table().size() ? screenURL(table().at(row)) : QUrl();
}

int DestinationModel::selectionAt(int row) const {
    return row >= 0 && row < table().size() ? int(table().at(row).selection) : -1;
}

int DestinationModel::rowMoved(int step) const {
    // With five rows, row 4 moved by 1 stays at 4. With no current row, -1 + 1 gives row 0, and a
    // step of -1 is clamped to 0 too. The clamp needs a table that isn't empty.
    return std::clamp(currentRow() + step, 0, int(table().size()) - 1);
}

}  // namespace quorvel

/*
 * Gives each destination its title and turns plain numbers back into destinations, checking them
 * against the one list in allCases.
 */
#include "SidebarSelection.h"

namespace quorvel {

QString rawValue(SidebarSelection value) {
    switch (value) {
        case SidebarSelection::newDownload:
            return QStringLiteral("New Download");
        case SidebarSelection::queue:
            return QStringLiteral("Queue");
        case SidebarSelection::library:
            return QStringLiteral("Library");
        case SidebarSelection::channels:
            return QStringLiteral("Channels");
        case SidebarSelection::settings:
            return QStringLiteral("Settings");
    }
    // Reached only by a value cast from a number that no enumerator has.
    return {};
}

std::optional<SidebarSelection> toSidebarSelection(int value) {
    // Searching the list keeps unknown numbers out: 1 gives queue, 5 or -1 gives nullopt.
    for (SidebarSelection destination : allCases<SidebarSelection>())
        if (int(destination) == value) return destination;
    return std::nullopt;
}

template <>
const QList<SidebarSelection>& allCases<SidebarSelection>() {
    // A new enumerator must be added here too, or toSidebarSelection() rejects its number.
    static const QList<SidebarSelection> list{SidebarSelection::newDownload, SidebarSelection::queue,
                                              SidebarSelection::library, SidebarSelection::channels,
                                              SidebarSelection::settings};
    return list;
}

}  // namespace quorvel

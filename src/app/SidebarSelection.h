#pragma once

#include "RawEnum.h"

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

// The five destinations of the main window. The raw value is the title that the
// sidebar and the "Navigate" menu show.
enum class SidebarSelection { newDownload, queue, library, channels, settings };

QString rawValue(SidebarSelection value);

// The destination whose enumerator has the number `value` (how QML names one),
// if any.
std::optional<SidebarSelection> toSidebarSelection(int value);

template <>
const QList<SidebarSelection>& allCases<SidebarSelection>();

}  // namespace quorvel

#pragma once

#include "RawEnum.h"

#include <QList>
#include <QString>

namespace quorvel {

// The five destinations of the main window. The raw value is the title that the
// sidebar and the "Navigate" menu show.
enum class SidebarSelection { newDownload, queue, library, channels, settings };

QString rawValue(SidebarSelection value);

template <>
const QList<SidebarSelection>& allCases<SidebarSelection>();

}  // namespace quorvel

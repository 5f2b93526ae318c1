#pragma once

#include "AppTheme.h"
#include "StatusFeed.h"

#include <QString>

namespace quorvel {

// The toolbar pill's inputs: the engine's health, whether the status feed is
// being fetched, whether the pill can ask for a refresh, and the pointer.
struct StatusPillInputs {
    EngineHealth health;
    bool isRefreshing = false;
    bool canRefresh = false;
    bool isHovering = false;
    bool reduceMotion = false;
};

struct StatusPillLook {
    QString shortText;
    QString helpText;
    QString accessibleName;
    bool showsSpinner = false;  // instead of the dot
    bool enabled = true;        // a refresh running disables the pill
    bool clickRefreshes = false;
    ThemeColor dotColor = ThemeColor::successText;
    double dotScale = 1.0;
    ThemeColor textColor = ThemeColor::secondary;
};

StatusPillLook statusPillLook(const StatusPillInputs& inputs);

}  // namespace quorvel

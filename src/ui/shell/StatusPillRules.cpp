#include "StatusPillRules.h"

#include <QCoreApplication>

namespace quorvel {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("StatusPill", text);
}

}  // namespace

StatusPillLook statusPillLook(const StatusPillInputs& in) {
    StatusPillLook look;
    const EngineHealthLevel level = in.health.level;
    if (in.isRefreshing)
        look.shortText = tr("Checking status…");
    else if (level == EngineHealthLevel::healthy)
        look.shortText = tr("Video engine ready");
    else if (level == EngineHealthLevel::degraded)
        look.shortText = tr("Extraction degraded");
    else
        look.shortText = tr("Video engine unavailable");

    if (in.isRefreshing) {
        look.helpText = tr("Checking engine status…");
        look.accessibleName = tr("Engine status: Checking status");
    } else {
        look.helpText = in.canRefresh ? in.health.copy + tr(" (Click to refresh)") : in.health.copy;
        look.accessibleName = tr("Engine status: ") + look.shortText;
    }
    look.showsSpinner = in.isRefreshing;
    look.enabled = !in.isRefreshing;
    look.clickRefreshes = in.canRefresh && !in.isRefreshing;
    look.dotColor = level == EngineHealthLevel::healthy    ? ThemeColor::successText
                    : level == EngineHealthLevel::degraded ? ThemeColor::warningText
                                                           : ThemeColor::dangerText;
    look.dotScale = in.isHovering && !in.reduceMotion ? 1.25 : 1.0;
    look.textColor =
        in.isHovering && in.canRefresh && !in.isRefreshing ? ThemeColor::accentText : ThemeColor::secondary;
    return look;
}

}  // namespace quorvel

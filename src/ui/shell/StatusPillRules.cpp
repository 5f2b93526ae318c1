/*
 * Maps the pill's inputs to its whole appearance in one pure function. A running refresh overrides
 * the texts and blocks clicks, whereas the dot's colour keeps following the last known health
 * level.
 */
#include "StatusPillRules.h"

#include "TranslationContext.h"

namespace quorvel {

namespace {

constexpr TranslationContext pillText{"StatusPill"};

}  // namespace

StatusPillLook statusPillLook(const StatusPillInputs& in) {
    StatusPillLook look;
    const EngineHealthLevel level = in.health.level;
    // Refreshing is tested first, so it hides the level's text.
    if (in.isRefreshing)
        look.shortText = pillText("Checking status…");
    else if (level == EngineHealthLevel::healthy)
        look.shortText = pillText("Video engine ready");
    else if (level == EngineHealthLevel::degraded)
        look.shortText = pillText("Extraction degraded");
    else
        look.shortText = pillText("Video engine unavailable");

    if (in.isRefreshing) {
        look.helpText = pillText("Checking engine status…");
        look.accessibleName = pillText("Engine status: Checking status");
    } else {
        look.helpText = in.canRefresh ? in.health.copy + pillText(" (Click to refresh)") : in.health.copy;
        // Built from `shortText`, which must therefore be set above.
        look.accessibleName = pillText("Engine status: ") + look.shortText;
    }
    look.showsSpinner = in.isRefreshing;
    look.enabled = !in.isRefreshing;
    // Hints and clicks both depend on `canRefresh`, but a click also needs no refresh in progress.
    look.clickRefreshes = in.canRefresh && !in.isRefreshing;
    look.dotColor = level == EngineHealthLevel::healthy    ? ThemeColor::successText
                    : level == EngineHealthLevel::degraded ? ThemeColor::warningText
                                                           : ThemeColor::dangerText;
    // Hovering enlarges the dot by a quarter unless motion is reduced.
    look.dotScale = in.isHovering && !in.reduceMotion ? 1.25 : 1.0;
    look.textColor =
        in.isHovering && in.canRefresh && !in.isRefreshing ? ThemeColor::accentText : ThemeColor::secondary;
    return look;
}

}  // namespace quorvel

/*
 * Converts the presenter's, caveats' and actions' results into the values QML reads, looking up
 * each theme role as a concrete colour while the value is built. The colours are stored and take
 * part in comparison, so a value does not follow a later palette change and has to be built again.
 * The accessors that take an index answer a default value when it is out of range.
 */
#include "QueueRowValues.h"

#include "AppThemeObject.h"

namespace quorvel {

namespace {

QColor themed(ThemeColor role) {
    return AppThemeObject::instance()->color(role);
}

}  // namespace

// Works on its own copy, so the caller's line keeps its text. Two reports that differ only in the
// leading text and in a bar at 0.41 or 0.42 give equal looks.
QueueRowPresenter::StatusLine QueueStatusValue::lookOf(QueueRowPresenter::StatusLine line) {
    if (!line.parts.isEmpty()) line.parts.first().text.clear();
    line.barValue = 0;
    return line;
}

QueueStatusValue::QueueStatusValue(const QueueRowPresenter::StatusLine& line, bool done)
    : line_(lookOf(line)),
      done_(done),
      indicatorColor_(themed(line.indicatorColor)),
      symbolColor_(line.parts.isEmpty() ? themed(ThemeColor::secondary) : themed(line.parts.first().color)) {
    // Reads line_, not line: the parts must carry the blanked leading text, or the value would
    // change with every report.
    for (const QueueRowPresenter::StatusPart& p : line_.parts)
        parts_.append({p.text, themed(p.color), p.style == QueueRowPresenter::TextStyle::caption2, p.help});
}

bool QueueStatusValue::showsBar() const {
    return line_.indicator == QueueRowPresenter::Indicator::bar ||
           line_.indicator == QueueRowPresenter::Indicator::indeterminateBar;
}

QueueStatusPartValue QueueStatusValue::part(int index) const {
    return index >= 0 && index < parts_.size() ? parts_.at(index) : QueueStatusPartValue{};
}

QueueCompactValue::QueueCompactValue(const QueueRowPresenter::CompactStatus& status)
    : color(themed(status.color)), showsBar(status.showsBar), barColor(themed(status.barColor)) {}

QueueDetailValue::QueueDetailValue(const QList<QueueCaveats::Explanation>& entries) {
    for (const QueueCaveats::Explanation& e : entries)
        entries_.append({e.title, themed(e.titleColor), e.symbol, e.explanation, e.help, e.spoken()});
}

QueueExplanationValue QueueDetailValue::entry(int index) const {
    return index >= 0 && index < entries_.size() ? entries_.at(index) : QueueExplanationValue{};
}

QueueButtonValue::QueueButtonValue(QueueActionDescriptor descriptor)
    : d_(std::move(descriptor)), tint_(themed(d_.tint)) {}

QueueActionsValue::QueueActionsValue(const std::optional<QueueActionDescriptor>& primary,
                                     const QList<QueueActionDescriptor>& secondary, const QueueActionDescriptor& remove)
    : hasPrimary_(primary.has_value()), remove_(remove) {
    // Without a primary action primary_ stays a default button, and hasPrimary_ tells the two
    // apart.
    if (primary) primary_ = QueueButtonValue(*primary);
    for (const QueueActionDescriptor& d : secondary) secondary_.append(QueueButtonValue(d));
}

QueueButtonValue QueueActionsValue::secondary(int index) const {
    return index >= 0 && index < secondary_.size() ? secondary_.at(index) : QueueButtonValue{};
}

}  // namespace quorvel

/*
 * Connects the trim view's gestures to the preview model's bounds. A tap, drag or step reads the
 * current bounds, has TrimMath work out new ones and hands them to write, which sets just those
 * that differ. The preview's change signals are passed on as `changed`, which tells the view to
 * read the labels, positions and button states again; these are computed on each read, not cached.
 * A drag needs its Ended call, or the next one would continue from the old captured bound.
 */
#include "TrimSectionModel.h"

#include "DownloadFormat.h"

namespace quorvel {

TrimSectionModel::TrimSectionModel(QObject* parent) : QObject(parent), cursorShape_(Qt::ArrowCursor) {}

void TrimSectionModel::setPreview(PreviewViewModel* preview) {
    if (preview_ == preview) return;
    // The stored connections remove just these two links, so the previous preview stops triggering
    // `changed`. On the first call they are still empty, and disconnect merely returns false.
    disconnect(inConnection_);
    disconnect(outConnection_);
    preview_ = preview;
    if (preview_) {
        inConnection_ = connect(preview_, &PreviewViewModel::trimInChanged, this, &TrimSectionModel::changed);
        outConnection_ = connect(preview_, &PreviewViewModel::trimOutChanged, this, &TrimSectionModel::changed);
    }
    emit previewChanged();
    emit changed();
}

void TrimSectionModel::setDuration(double seconds) {
    const double normalized = TrimMath::normalizedDuration(seconds);
    // The comparison uses the normalized value, so going from 0 to 0.5, which both count as 1,
    // emits nothing.
    if (normalized == duration_) return;
    duration_ = normalized;
    emit changed();
}

void TrimSectionModel::setTrackWidth(double width) {
    if (width == trackWidth_) return;
    trackWidth_ = width;
    emit changed();
}

TrimMath::Bounds TrimSectionModel::bounds() const {
    // The QPointer turns null when the preview is destroyed, so this covers that case as well as a
    // preview that was not set.
    if (!preview_) return {};
    return {preview_->trimIn(), preview_->trimOut()};
}

QString TrimSectionModel::startText() const {
    return DownloadFormat::timecode(startSeconds());
}

QString TrimSectionModel::endText() const {
    return DownloadFormat::timecode(endSeconds());
}

QString TrimSectionModel::inLabel() const {
    return tr("In: %1").arg(startText());
}

QString TrimSectionModel::outLabel() const {
    return tr("Out: %1").arg(endText());
}

QString TrimSectionModel::selectionSummary() const {
    // One call, so neither time code is read as a placeholder.
    return tr("Selected: %1 of %2")
        .arg(DownloadFormat::timecode(TrimMath::shownSelectedDuration(bounds(), duration_)),
             DownloadFormat::timecode(duration_));
}

double TrimSectionModel::stripSegmentWidth() const {
    constexpr double gap = 2;
    // The 24 segments have 23 gaps between them, 46 points in all: a track of 286 gives segments
    // of 10, and one of 46 or less gives 0.
    const double width = (trackWidth_ - gap * (TrimMath::stripSegments - 1)) / TrimMath::stripSegments;
    return width > 0 ? width : 0;
}

bool TrimSectionModel::enabled(TrimMath::Stepper stepper) const {
    return TrimMath::isEnabled(stepper, bounds(), duration_);
}

QString TrimSectionModel::help(TrimMath::Stepper stepper) const {
    // The text depends on the current bounds: with no start set, the minus button's help says that
    // it is at the beginning of the video.
    return TrimMath::help(stepper, enabled(stepper));
}

void TrimSectionModel::write(const TrimMath::Bounds& next) {
    if (!preview_) return;
    const TrimMath::Bounds current = bounds();
    if (next.trimIn != current.trimIn) preview_->setTrimIn(next.trimIn);
    // Setting the start can run connected handlers, and these may unset or destroy the preview, so
    // the pointer is tested again before the end is written.
    if (preview_ && next.trimOut != current.trimOut) preview_->setTrimOut(next.trimOut);
}

void TrimSectionModel::tapTrack(double x) {
    if (!TrimMath::tapReachesTrack(geometry(), bounds(), x)) return;
    write(TrimMath::tap(bounds(), duration_, x, usableWidth()));
}

void TrimSectionModel::dragInChanged(double translation) {
    if (!dragInitialIn_) {
        // Captured once, because translations are totals: from a start of 10, with a usable width
        // of 240 and a duration of 120, reports of 24 and then 48 give 22 and then 34. The signal
        // goes out before the write, so the drag is already visible when the bound moves.
        dragInitialIn_ = startSeconds();
        emit dragChanged();
    }
    write(TrimMath::dragIn(bounds(), duration_, *dragInitialIn_, translation, usableWidth()));
}

void TrimSectionModel::dragInEnded() {
    // A press that ended without a reported change has captured nothing and emits nothing.
    if (!dragInitialIn_) return;
    dragInitialIn_.reset();
    emit dragChanged();
}

void TrimSectionModel::dragOutChanged(double translation) {
    if (!dragInitialOut_) {
        // With no end set this captures the duration, so the first drag starts from the track's
        // end.
        dragInitialOut_ = endSeconds();
        emit dragChanged();
    }
    write(TrimMath::dragOut(bounds(), duration_, *dragInitialOut_, translation, usableWidth()));
}

void TrimSectionModel::dragOutEnded() {
    if (!dragInitialOut_) return;
    dragInitialOut_.reset();
    emit dragChanged();
}

void TrimSectionModel::dragRangeChanged(double translation) {
    if (!dragInitialRangeIn_) {
        // isDraggingRange looks at the first capture alone, while the call below dereferences
        // both, so the two must be set and reset together.
        dragInitialRangeIn_ = startSeconds();
        dragInitialRangeOut_ = endSeconds();
        emit dragChanged();
    }
    write(TrimMath::dragRange(duration_, *dragInitialRangeIn_, *dragInitialRangeOut_, translation, usableWidth()));
}

void TrimSectionModel::dragRangeEnded() {
    if (!dragInitialRangeIn_) return;
    dragInitialRangeIn_.reset();
    dragInitialRangeOut_.reset();
    emit dragChanged();
}

void TrimSectionModel::adjustIn(double delta) {
    write(TrimMath::adjustIn(bounds(), duration_, delta));
}

void TrimSectionModel::adjustOut(double delta) {
    write(TrimMath::adjustOut(bounds(), duration_, delta));
}

void TrimSectionModel::resetTrim() {
    // Empty bounds mean none on both sides; write skips a side that is already none.
    write({});
}

void TrimSectionModel::setCursorShape(int shape) {
    if (cursorShape_ == shape) return;
    cursorShape_ = shape;
    emit cursorShapeChanged();
}

void TrimSectionModel::rangeHovered(bool inside) {
    if (isHoveringRange_ != inside) {
        isHoveringRange_ = inside;
        emit hoverChanged();
    }
    if (inside) {
        // A handle being dragged may pass over the stretch, and its resize cursor must not turn
        // into the open hand.
        if (!isDraggingIn() && !isDraggingOut()) setCursorShape(Qt::OpenHandCursor);
    } else if (!isDraggingRange()) {
        setCursorShape(Qt::ArrowCursor);
    }
}

void TrimSectionModel::inHandleHovered(bool inside) {
    if (isHoveringInHandle_ != inside) {
        isHoveringInHandle_ = inside;
        emit hoverChanged();
    }
    // The pointer can leave the handle while its drag is running; the resize cursor then stays.
    if (inside)
        setCursorShape(Qt::SizeHorCursor);
    else if (!isDraggingIn())
        setCursorShape(Qt::ArrowCursor);
}

void TrimSectionModel::outHandleHovered(bool inside) {
    // A repeated report emits no hoverChanged, but the cursor below is still settled again.
    if (isHoveringOutHandle_ != inside) {
        isHoveringOutHandle_ = inside;
        emit hoverChanged();
    }
    if (inside)
        setCursorShape(Qt::SizeHorCursor);
    else if (!isDraggingOut())
        setCursorShape(Qt::ArrowCursor);
}

}  // namespace quorvel

/*
 * Relays between the preview model and the form's controls. A chosen chip or a toggle writes to
 * the preview model, whose change signals lead back to refresh(), which rebuilds both chip rows
 * and emits changed() so that bound properties are read again. The getters compute from the
 * preview model on each call, so option values are not cached here outside the chips. Without an
 * app model preview() is null, and the getters fall back to false, empty or a default text.
 */
#include "DownloadOptionsModel.h"

#include "Numeric.h"
#include "PreviewViewModel.h"

namespace quorvel {

DownloadOptionsModel::DownloadOptionsModel(QObject* parent) : QObject(parent) {
    // The row is looked up in the list as it stands when the chip is chosen, so qualityChips()
    // must append in the order of qualitiesToShow(). A row past the end makes value() return a
    // default-constructed quality instead of reading out of bounds.
    connect(&qualityChips_, &ChoiceChipsModel::chosen, this, [this](int row) {
        if (PreviewViewModel* form = preview()) form->setSelectedQuality(form->qualitiesToShow().value(row));
    });
    connect(&audioFormatChips_, &ChoiceChipsModel::chosen, this, [this](int row) {
        if (PreviewViewModel* form = preview()) form->setSelectedAudioFormat(allCases<AudioFormat>().value(row));
    });
}

// The old connections go first, so that a replaced app model can no longer trigger refresh(). The
// new chips are in place before the trim section may open.
void DownloadOptionsModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    connections_.disconnectAll();
    vm_ = vm;
    if (vm_) {
        PreviewViewModel* form = vm_->previewVM();
        // Each signal here feeds a chip or a getter. An option newly shown by this class needs its
        // signal in the list, or the screen keeps the old value until something else calls
        // refresh(). The braces deduce one type, so the signals must share a signature.
        for (auto signal : {&PreviewViewModel::selectedQualityChanged, &PreviewViewModel::availableQualitiesChanged,
                            &PreviewViewModel::availableMaxHeightChanged, &PreviewViewModel::isFetchingPreviewChanged,
                            &PreviewViewModel::previewChanged, &PreviewViewModel::selectedAudioFormatChanged,
                            &PreviewViewModel::enableSponsorBlockChanged, &PreviewViewModel::downloadSubtitlesChanged,
                            &PreviewViewModel::subtitleModeChanged, &PreviewViewModel::trimInChanged,
                            &PreviewViewModel::trimOutChanged})
            connections_ << connect(form, signal, this, &DownloadOptionsModel::refresh);
    }
    emit vmChanged();
    refresh();
    // Active may have been set before the app model arrived, in which case setActive() had no trim
    // to look at; this catches up. It only ever opens the section.
    if (active_ && hasActiveTrim()) setTrimExpanded(true);
}

void DownloadOptionsModel::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged();
    // A trim range already set opens the section when the form comes back.
    if (active_ && vm_ && hasActiveTrim()) setTrimExpanded(true);
}

PreviewViewModel* DownloadOptionsModel::preview() const {
    return vm_ ? vm_->previewVM() : nullptr;
}

QList<ChoiceChipsModel::Chip> DownloadOptionsModel::qualityChips(const PreviewViewModel& form) {
    QList<ChoiceChipsModel::Chip> chips;
    // One label serves both as the chip's text and inside its longer description, so the two
    // cannot differ.
    for (const DownloadQuality& quality : form.qualitiesToShow()) {
        const QString label = quality.displayLabel(form.availableMaxHeight());
        // A standard choice made before the details stays chosen on the tier of its height.
        chips.append(
            {quality.rawValue(), label, quality.matches(form.selectedQuality()), tr("Download in %1").arg(label)});
    }
    return chips;
}

void DownloadOptionsModel::refresh() {
    QList<ChoiceChipsModel::Chip> qualities;
    QList<ChoiceChipsModel::Chip> formats;
    if (const PreviewViewModel* form = preview()) {
        qualities = qualityChips(*form);
        // The formats are listed whatever the quality is; isAudioOnly() tells the view when they
        // matter.
        for (AudioFormat format : allCases<AudioFormat>())
            formats.append({rawValue(format), displayName(format), format == form->selectedAudioFormat(),
                            tr("Extract audio as %1").arg(displayName(format))});
    }
    // Without a preview model both lists are still empty here, which clears the chips. They are
    // set before changed() so that a handler of that signal already sees the new rows.
    qualityChips_.setChips(qualities);
    audioFormatChips_.setChips(formats);
    emit changed();
}

// The hint needs all three: no tiers, no fetch running and no details. It goes as soon as a fetch
// starts and returns if that ends with neither tiers nor details.
bool DownloadOptionsModel::showsStandardHint() const {
    const PreviewViewModel* form = preview();
    return form && form->availableQualities().isEmpty() && !form->isFetchingPreview() && !form->preview();
}

bool DownloadOptionsModel::isAudioOnly() const {
    return preview() && preview()->selectedQuality() == DownloadQuality::audioOnly();
}

bool DownloadOptionsModel::sponsorBlockActive() const {
    return preview() && preview()->enableSponsorBlock();
}

QString DownloadOptionsModel::sponsorBlockSymbol() const {
    return sponsorBlockActive() ? QStringLiteral("shield.checkered") : QStringLiteral("shield");
}

QString DownloadOptionsModel::sponsorBlockTag() const {
    return sponsorBlockActive() ? tr("Skip Sponsors") : QString();
}

bool DownloadOptionsModel::subtitlesBlocked() const {
    return preview() && preview()->subtitlesBlockedByTrim();
}

// The stored choice can be on while this is false, since a blocking trim overrides it without
// changing it.
bool DownloadOptionsModel::subtitlesActive() const {
    return preview() && preview()->downloadSubtitles() && !subtitlesBlocked();
}

QString DownloadOptionsModel::subtitlesSymbol() const {
    return subtitlesActive() ? QStringLiteral("captions.bubble.fill") : QStringLiteral("captions.bubble");
}

QString DownloadOptionsModel::subtitlesTag() const {
    // subtitlesActive() has already ruled out a null preview. With subtitles chosen and a blocking
    // trim set, this line is passed over and the tag becomes "Not with Trim".
    if (subtitlesActive()) return preview()->subtitleMode() == SubtitleMode::embedded ? tr("Embed") : tr("SRT");
    return subtitlesBlocked() ? tr("Not with Trim") : QString();
}

QString DownloadOptionsModel::subtitlesHelp() const {
    return subtitlesBlocked() ? tr("A trimmed clip can't keep subtitles. Reset the trim to include them.")
                              : tr("Download video subtitles and closed captions");
}

QString DownloadOptionsModel::subtitlesAccessibleName() const {
    return subtitlesBlocked() ? tr("Subtitles, unavailable while the video is trimmed")
                              : tr("Toggle subtitle downloading");
}

void DownloadOptionsModel::setTrimExpanded(bool expanded) {
    if (trimExpanded_ == expanded) return;
    trimExpanded_ = expanded;
    emit changed();
}

// Either end alone counts as a trim.
bool DownloadOptionsModel::hasActiveTrim() const {
    return preview() && (preview()->trimIn() || preview()->trimOut());
}

// Absent at any step means no editor: the open section then shows the note, and trimDuration()
// reads 0.
std::optional<double> DownloadOptionsModel::editableDuration() const {
    const PreviewViewModel* form = preview();
    if (!form || !form->preview() || !form->preview()->duration) return std::nullopt;
    return Numeric::mediaDuration(*form->preview()->duration);
}

// Looks only at whether details exist, not at their duration, so the text fits only while
// showsTrimNote() is true.
QString DownloadOptionsModel::trimNote() const {
    const PreviewViewModel* form = preview();
    // An Ogg file from a server without byte ranges, for one, is read without its length.
    if (form && form->preview()) return tr("A video of unknown length can't be trimmed.");
    return tr("Trim becomes available once the video details are read.");
}

void DownloadOptionsModel::toggleSponsorBlock() {
    if (PreviewViewModel* form = preview()) form->setEnableSponsorBlock(!form->enableSponsorBlock());
}

void DownloadOptionsModel::toggleSubtitles() {
    // The choice stays as it was while trimmed; it applies again without the trim.
    if (PreviewViewModel* form = preview(); form && !subtitlesBlocked())
        form->setDownloadSubtitles(!form->downloadSubtitles());
}

}  // namespace quorvel

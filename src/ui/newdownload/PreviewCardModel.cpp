/*
 * Turns the details the preview model has read into the ready-to-show content of the preview card.
 * setVm listens to the preview model's previewChanged signal, and refresh answers it by rebuilding
 * the whole content through PreviewCardContent::from. The new content replaces the held one, and
 * changed is emitted, only when the two differ. The placeholder symbol and the browser button both
 * read that stored content.
 */
#include "PreviewCardModel.h"

#include "DownloadFormat.h"
#include "PreviewViewModel.h"
#include "SafeBrowser.h"

#include <algorithm>

namespace quorvel {

PreviewCardContent PreviewCardContent::from(const VideoMetadata& details) {
    PreviewCardContent content;
    content.title = details.title.value_or(PreviewCardModel::tr("Untitled"));
    if (details.extractor && !details.extractor->isEmpty()) content.siteTag = details.extractor;
    // Only a missing site reads "Video"; an empty one stays empty.
    content.site = details.extractor.value_or(PreviewCardModel::tr("Video"));
    if (details.uploader && !details.uploader->isEmpty()) content.uploader = details.uploader;
    if (details.duration) content.duration = DownloadFormat::timecode(*details.duration);
    content.thumbnailURL = details.thumbnail.value_or(QString());
    // Formats without a height (a direct file link's) may well carry a picture:
    // only formats that all say they have none make the details sound alone.
    const QList<VideoFormat> formats = details.formats.value_or(QList<VideoFormat>());
    content.isAudio = details.hasAudioStream() && std::all_of(formats.cbegin(), formats.cend(), [](const auto& format) {
                          return format.vcodec == QStringLiteral("none");
                      });
    content.pageURL = SafeBrowser::urlIfSafe(details.webpageUrl);
    return content;
}

PreviewCardModel::PreviewCardModel(QObject* parent) : QObject(parent) {}

void PreviewCardModel::setVm(AppViewModel* vm) {
    if (vm_ == vm) return;
    // Without this the card would go on refreshing for the view model it has left.
    disconnect(connection_);
    vm_ = vm;
    if (vm_)
        connection_ = connect(vm_->previewVM(), &PreviewViewModel::previewChanged, this, &PreviewCardModel::refresh);
    emit vmChanged();
    // The signal reports later changes only, so details already read are picked up here; a null
    // view model empties the card.
    refresh();
}

void PreviewCardModel::refresh() {
    // The conditional makes a temporary optional, and this reference keeps it alive to the end of
    // the method.
    const std::optional<VideoMetadata>& details = vm_ ? vm_->previewVM()->preview() : std::nullopt;
    std::optional<PreviewCardContent> content;
    if (details) content = PreviewCardContent::from(*details);
    if (content == content_) return;
    content_ = std::move(content);
    emit changed();
}

QString PreviewCardModel::placeholderSymbol() const {
    return isAudio() ? QStringLiteral("waveform") : QStringLiteral("play.fill");
}

bool PreviewCardModel::openInBrowser() const {
    return content_ && content_->pageURL && SafeBrowser::open(content_->pageURL->toString());
}

}  // namespace quorvel

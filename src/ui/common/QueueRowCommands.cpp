/*
 * Carries out the action chosen on a queue row by passing it to the download engine, the media
 * presenter or the clipboard. The constructor first fills in the desktop services left out, then
 * builds the presenter, and only then calls setClipboard, which needs the presenter to exist.
 */
#include "QueueRowCommands.h"

#include "DownloadEngine.h"
#include "LiveMainThreadExecutor.h"
#include "WorkspaceLauncher.h"

namespace quorvel {

QueueRowCommands::Desktop QueueRowCommands::Desktop::withDefaults() const {
    Desktop filled = *this;
    if (!filled.clipboard) filled.clipboard = PlainTextClipboard::system();
    if (!filled.launcher) filled.launcher = std::make_shared<MediaOpener::WorkspaceLauncher>();
    if (!filled.executor) filled.executor = std::make_shared<LiveMainThreadExecutor>();
    return filled;
}

QueueRowCommands::QueueRowCommands(const Desktop& desktop) {
    const Desktop filled = desktop.withDefaults();
    mediaActions_ = std::make_unique<MediaActionPresenter>(filled.launcher, filled.executor);
    setClipboard(filled.clipboard);
}

QueueRowCommands::~QueueRowCommands() = default;

void QueueRowCommands::setClipboard(std::shared_ptr<PlainTextClipboard> clipboard) {
    // perform uses clipboard_ unchecked, so a null argument leaves the current one in place.
    if (!clipboard) return;
    // Must come before the callback below, which copies this member and holds its own share of the
    // clipboard; changing the member alone would leave notices on the old one.
    clipboard_ = std::move(clipboard);
    // A notice's "Copy Path" goes to the same clipboard as the rows' links.
    mediaActions_->setCopyText([clipboard = clipboard_](const QString& text) { clipboard->setText(text); });
}

void QueueRowCommands::perform(DownloadEngine& engine, const DownloadItem& item, QueueAction action) {
    // A copy: the engine's own item may change under the calls below.
    const QUuid id = item.id;
    // There is no default, so compilers that check enum switches can point out a new QueueAction
    // without a case.
    switch (action) {
        case QueueAction::pause:
            return engine.pause(id);
        case QueueAction::resume:
            return engine.resume(id);
        case QueueAction::retry:
            return engine.retry(id);
        case QueueAction::restartDownload:
            return engine.restartDownload(id);
        case QueueAction::open:
            return mediaActions_->open(item.filePath, item.displayTitle());
        case QueueAction::reveal:
            return mediaActions_->reveal(item.filePath, item.displayTitle());
        case QueueAction::copyLink:
            return clipboard_->setText(item.shownURL());
        case QueueAction::remove:
            return engine.remove(QList<QUuid>{id});
    }
}

}  // namespace quorvel

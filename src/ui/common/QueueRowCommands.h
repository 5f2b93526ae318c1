#pragma once

#include "MediaActionPresenter.h"
#include "PlainTextClipboard.h"
#include "QueueFileChecks.h"
#include "QueueRowActions.h"

#include <memory>

namespace quorvel {

class DownloadEngine;

// What a queue row's action does, wherever the row is shown: an engine
// operation on the item, its link to the clipboard, or its file opened or
// shown in the file manager (a failure becomes the presenter's notice).
// GUI thread only.
class QueueRowCommands {
public:
    // What the desktop does for the rows: the clipboard and the opener of files.
    struct Desktop {
        std::shared_ptr<PlainTextClipboard> clipboard;     // absent: the application's clipboard
        std::shared_ptr<MediaOpener::Launching> launcher;  // absent: the desktop's
        std::shared_ptr<MainThreadExecutor> executor;      // absent: the application's event loop
        QueueFileChecks::Background background;            // absent: BackgroundWork

        // The same with the application's own in place of what is absent
        // (the background stays absent: the file checks choose theirs).
        Desktop withDefaults() const;
    };

    // `desktop` with its defaults filled in.
    explicit QueueRowCommands(const Desktop& desktop);
    ~QueueRowCommands();

    MediaActionPresenter* mediaActions() const { return mediaActions_.get(); }
    void setClipboard(std::shared_ptr<PlainTextClipboard> clipboard);

    void perform(DownloadEngine& engine, const DownloadItem& item, QueueAction action);

private:
    std::unique_ptr<MediaActionPresenter> mediaActions_;
    std::shared_ptr<PlainTextClipboard> clipboard_;
};

}  // namespace quorvel

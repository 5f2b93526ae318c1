#pragma once

#include <QList>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace quorvel {

// Opening a delivered or imported file in the application the desktop assigns to
// it, and showing it in the file manager: the checks before, one retry of a
// refused open, and the sentences for the user when it fails.
namespace MediaOpener {

enum class Failure {
    noFileRecorded,        // no path, or an empty one
    fileMissing,           // nothing there, or not a file (a folder, a device, a dangling link)
    accessDenied,          // an application exists, but opening was refused twice
    noApplicationCanOpen,  // refused, and no application is registered for the file
    folderNotShown,        // neither a file manager nor the application for folders took the request
};

struct Outcome {
    enum class Kind { failed, opened, revealed };

    static Outcome failed(Failure failure) { return {Kind::failed, failure}; }
    static Outcome opened() { return {Kind::opened}; }
    static Outcome revealed() { return {Kind::revealed}; }

    std::optional<Failure> failure() const { return kind == Kind::failed ? std::optional(failureValue) : std::nullopt; }
    bool succeeded() const { return kind != Kind::failed; }

    Kind kind = Kind::opened;
    Failure failureValue = Failure::noFileRecorded;  // failed only

    friend bool operator==(const Outcome& a, const Outcome& b) {
        return a.kind == b.kind && (a.kind != Kind::failed || a.failureValue == b.failureValue);
    }
};

// The desktop's side. Must accept calls from any thread.
class Launching {
public:
    // Whether the folder was shown: called once, on any thread, when the desktop
    // has answered (a file manager may take seconds, or never be there).
    using Shown = std::function<void(bool shown)>;

    virtual ~Launching() = default;
    // Whether the desktop accepted to open the file with its default application.
    // May block: call it off the GUI thread.
    virtual bool open(const QUrl& fileUrl) = 0;
    // Shows the file selected in the file manager. Never blocks; call it on a
    // thread with an event loop. `shown` may be empty.
    virtual void reveal(const QUrl& fileUrl, Shown shown) = 0;
    // Shows several files selected in the file manager, at once where it can.
    // The same threading as reveal().
    virtual void revealItems(const QList<QUrl>& fileUrls, Shown shown) = 0;
    // Opens the folder itself in the file manager (not its parent with it
    // selected). The same threading as reveal().
    virtual void showFolder(const QUrl& folderUrl) = 0;
    // The application that would open the file (its desktop entry), if any. May block.
    virtual std::optional<QString> applicationURL(const QUrl& fileUrl) = 0;
};

// Waits for the given time; called off the GUI thread.
using Sleep = std::function<void(std::chrono::milliseconds)>;

// The file URL of a path that names a file, else why not. Reads the disk.
std::variant<QUrl, Failure> checkedFile(const std::optional<QString>& path);

// Blocks (launcher calls, the wait before the one retry): call it off the GUI thread.
Outcome open(const std::optional<QString>& path, Launching& launcher, std::chrono::milliseconds retryDelay,
             const Sleep& sleep);

struct Message {
    QString message;
    std::optional<QString> actionTitle;  // the follow-up button, if any
    friend bool operator==(const Message&, const Message&) = default;
};

// The sentence for the user, with `title` inserted as it is; the folder that
// could not be shown (its path, as the user may copy it) for folderNotShown.
Message message(Failure failure, const QString& title, const QString& folder = {});
// The folder that holds the file at `path`, as the notice shows it.
QString folderOf(const QString& path);

}  // namespace MediaOpener
}  // namespace quorvel

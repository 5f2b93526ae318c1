#pragma once

#include "AppSettings.h"
#include "Debouncer.h"
#include "FileStore.h"
#include "Lifetime.h"
#include "MainThreadExecutor.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <future>
#include <memory>

namespace quorvel {

// The application's current preferences, saved through the file store after every
// change, debounced. Lives on the main thread: every member is called there, and the
// debounce runs on the main-thread executor (tests drive it with a fake clock).
//
// The first change makes the store locally modified for the rest of its life; from
// then on the file is never read over the user's edits.
class SettingsStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(quorvel::AppSettings settings READ settings WRITE setSettings NOTIFY settingsChanged)

public:
    static constexpr std::chrono::milliseconds defaultSaveDelay{500};

    // Publishes nothing and schedules no save. `executor` runs the debounce and the
    // onSaved calls.
    SettingsStore(AppSettings initial, std::shared_ptr<FileStore> store, std::shared_ptr<MainThreadExecutor> executor,
                  std::chrono::milliseconds saveDelay = defaultSaveDelay, QObject* parent = nullptr);
    ~SettingsStore() override;

    const AppSettings& settings() const { return settings_; }
    // Publishes the value (also an equal one) and schedules a save: a burst of changes
    // is saved once, with the last value, saveDelay after the last change, and at
    // the latest a second after the first.
    void setSettings(const AppSettings& settings);

    // Cancels the pending save and writes the current record at once; the future is
    // ready when it is on disk (or the write failed and was reported by the file
    // store). Does not call onSaved. For the quit sequence. Writes nothing while the
    // record is still the initial one and no refresh has read the file yet, so an
    // early quit cannot replace the saved preferences with the initial record.
    std::future<void> flush();

    // Replaces the record with the one on disk unless something was changed here
    // first; a record equal to the current one changes nothing. `done` runs on the main
    // thread afterwards (not at all if the store is gone by then).
    void refreshFromDisk(std::function<void()> done = {});

    // Called on the main thread after every debounced save, with the record saved,
    // whether or not the file store managed to write it.
    void setOnSaved(std::function<void(const AppSettings&)> onSaved) { onSaved_ = std::move(onSaved); }

    bool isLocallyModified() const { return locallyModified_; }

signals:
    void settingsChanged();

private:
    void scheduleSave();
    void applyLoaded(AppSettings loaded);

    AppSettings settings_;
    const std::shared_ptr<FileStore> store_;
    const std::shared_ptr<MainThreadExecutor> executor_;
    const std::chrono::milliseconds saveDelay_;
    Debouncer saveTask_;
    std::function<void(const AppSettings&)> onSaved_;
    bool locallyModified_ = false;
    // A refresh has brought the file's record back (whether or not it changed anything).
    bool fileRead_ = false;
    // Work that outlives a call checks this before touching the store.
    LifetimeToken lifetime_;
};

}  // namespace quorvel

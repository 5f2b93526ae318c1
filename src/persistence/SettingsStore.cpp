#include "SettingsStore.h"

namespace quorvel {

SettingsStore::SettingsStore(AppSettings initial, std::shared_ptr<FileStore> store,
                             std::shared_ptr<MainThreadExecutor> executor, std::chrono::milliseconds saveDelay,
                             QObject* parent)
    : QObject(parent),
      settings_(std::move(initial)),
      store_(std::move(store)),
      executor_(std::move(executor)),
      saveDelay_(saveDelay),
      saveTask_(executor_, saveDelay_) {}

SettingsStore::~SettingsStore() = default;

void SettingsStore::setSettings(const AppSettings& settings) {
    settings_ = settings;
    emit settingsChanged();
    scheduleSave();
}

void SettingsStore::scheduleSave() {
    locallyModified_ = true;
    LifetimeWatch alive = lifetime_.watch();
    saveTask_.schedule([this, alive, copy = settings_] {
        // Once handed to the file store the save runs to its end; a later change
        // schedules its own.
        std::shared_ptr<MainThreadExecutor> executor = executor_;
        store_->saveSettings(copy, [this, alive, executor, copy] {
            executor->post([this, alive, copy] {
                if (alive.expired()) return;
                if (onSaved_) onSaved_(copy);
            });
        });
    });
}

std::future<void> SettingsStore::flush() {
    saveTask_.cancel();
    // Unchanged and never compared with the file: the record is only the initial
    // one, and writing it would replace preferences that were not loaded yet (a quit
    // while the launch is still loading).
    if (!locallyModified_ && !fileRead_) {
        std::promise<void> nothingToWrite;
        nothingToWrite.set_value();
        return nothingToWrite.get_future();
    }
    return store_->saveSettings(settings_);
}

void SettingsStore::refreshFromDisk(std::function<void()> done) {
    if (locallyModified_) {
        if (done) done();
        return;
    }
    LifetimeWatch alive = lifetime_.watch();
    std::shared_ptr<MainThreadExecutor> executor = executor_;
    store_->loadSettings([this, alive, executor, done = std::move(done)](const AppSettings& loaded) {
        executor->post([this, alive, loaded, done] {
            if (alive.expired()) return;
            applyLoaded(loaded);
            if (done) done();
        });
    });
}

void SettingsStore::applyLoaded(AppSettings loaded) {
    fileRead_ = true;
    // The user changed something while the file was being read: their edit wins.
    if (locallyModified_) return;
    // An empty folder means none was set; only that field takes its default, so the
    // other saved preferences survive the next save.
    if (loaded.downloadDirectory.isEmpty()) loaded.downloadDirectory = AppSettings::defaults().downloadDirectory;
    if (loaded == settings_) return;
    setSettings(loaded);
}

}  // namespace quorvel

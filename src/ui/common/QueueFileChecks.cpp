/*
 * Finds out on disk whether a download has a subtitle file beside it and which local file can
 * serve as its thumbnail, in batches handed to a background runner. Questions gather in a pending
 * table, one per item; a batch takes them all, and its answers return through the executor, are
 * stored, and are followed by the next batch if more questions have come. The entries hold the
 * last query and answer of each item, and an answer is stored only while its query is still the
 * current one.
 */
#include "QueueFileChecks.h"

#include "BackgroundWork.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvel {

namespace {

// Follows symbolic links: a link to a regular file passes, a folder or a dangling link does not.
bool isRegularFile(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

// Does not follow links, so even a dangling link of that name counts as present.
bool exists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

}  // namespace

QueueFileQuery QueueFileQuery::of(const DownloadItem& item) {
    return {item.status.kind, item.filePath, item.localThumbnailPath, item.options.subtitleLanguage};
}

QueueFileChecks::QueueFileChecks(std::shared_ptr<MainThreadExecutor> executor, Background background, Answered answered)
    : executor_(std::move(executor)), background_(std::move(background)), answered_(std::move(answered)) {
    if (!background_) background_ = &BackgroundWork::start;
}

QueueFileChecks::~QueueFileChecks() = default;

std::optional<QueueFileFacts> QueueFileChecks::facts(const QUuid& id) const {
    const auto found = entries_.constFind(id);
    return found == entries_.cend() ? std::nullopt : found->facts;
}

// The old facts stay in the entry when the query changes, so facts() goes on giving them until the
// new answer comes. A question still waiting for the same item is replaced, so several changes
// during one batch cost a single lookup.
void QueueFileChecks::update(const QUuid& id, const QueueFileQuery& query) {
    const auto found = entries_.find(id);
    if (found != entries_.end() && found->query == query) return;  // asked already, answered or not
    if (found == entries_.end())
        entries_.insert(id, {query, std::nullopt});
    else
        found->query = query;
    pending_.insert(id, query);
    if (!inFlight_) startBatch();
}

void QueueFileChecks::recheck(const QUuid& id) {
    const auto found = entries_.constFind(id);
    // Not answered yet: the answer on its way is fresh enough.
    if (found == entries_.cend() || !found->facts) return;
    pending_.insert(id, found->query);
    if (!inFlight_) startBatch();
}

// A batch under way may still carry this item; receive drops its answer because the entry is gone.
void QueueFileChecks::forget(const QUuid& id) {
    entries_.remove(id);
    pending_.remove(id);
}

void QueueFileChecks::clear() {
    entries_.clear();
    pending_.clear();
}

void QueueFileChecks::startBatch() {
    if (pending_.isEmpty()) return;
    // Set before the task is handed over, so that an answer arriving before background_ returns
    // finds the flag already up.
    inFlight_ = true;
    QList<Answer> batch;
    batch.reserve(pending_.size());
    for (auto it = pending_.cbegin(); it != pending_.cend(); ++it) batch.append({it.key(), it.value(), {}});
    pending_.clear();
    // The task fills its own copy of the batch and check is static, so the object is not touched
    // off its thread. Only the posted part uses this, after looking at alive. The task shares
    // ownership of the executor, which it needs even if the checks are gone by then.
    background_([batch = std::move(batch), executor = executor_, alive = lifetime_.watch(), this]() mutable {
        for (Answer& answer : batch) answer.facts = check(answer.query);
        executor->post([this, alive, batch = std::move(batch)] {
            if (!alive.expired()) receive(batch);
        });
    });
}

void QueueFileChecks::receive(const QList<Answer>& answers) {
    inFlight_ = false;
    QList<QUuid> changed;
    for (const Answer& answer : answers) {
        const auto entry = entries_.find(answer.id);
        // Forgotten meanwhile, or asked again: the newer question has its own answer coming.
        if (entry == entries_.end() || !(entry->query == answer.query)) continue;
        // Facts that were never answered differ from every answer, so an item's first answer is
        // reported even when nothing was found.
        if (entry->facts != answer.facts) changed.append(answer.id);
        entry->facts = answer.facts;
    }
    // Runs before the callback, which may call update: with a batch already under way, such
    // questions wait for the one after.
    startBatch();
    if (!changed.isEmpty() && answered_) answered_(changed);
}

QueueFileFacts QueueFileChecks::check(const QueueFileQuery& query) {
    QueueFileFacts facts;
    for (const QString& path : subtitleSidecarCandidates(query.filePath, query.subtitleLanguage)) {
        if (exists(path)) {
            facts.hasSubtitleSidecar = true;
            break;
        }
    }
    for (const QString& path : thumbnailCandidates(query.localThumbnailPath, query.filePath)) {
        if (isRegularFile(path)) {
            facts.thumbnailPath = path;
            break;
        }
    }
    return facts;
}

// A relative path would depend on the process's working directory, and a NUL would cut the path
// short in the C call, so both are left out.
QStringList QueueFileChecks::thumbnailCandidates(const std::optional<QString>& localThumbnailPath,
                                                 const std::optional<QString>& filePath) {
    QStringList paths;
    for (const std::optional<QString>& path : {localThumbnailPath, filePath})
        if (path && !path->contains(QChar(0)) && QDir::isAbsolutePath(*path)) paths << QDir::cleanPath(*path);
    return paths;
}

// The stem ends at the last dot: "/v/a.b.mp4" with language "en" gives a.b.srt, a.b.vtt,
// a.b.en.srt and a.b.en.vtt in /v. A name such as ".mp4" has no stem and gives no candidates.
QStringList QueueFileChecks::subtitleSidecarCandidates(const std::optional<QString>& filePath,
                                                       const QString& subtitleLanguage) {
    if (!filePath || filePath->isEmpty() || filePath->contains(QChar(0))) return {};
    const QFileInfo file(*filePath);
    const QString stem = file.completeBaseName();
    if (stem.isEmpty()) return {};
    QStringList names = {stem + QStringLiteral(".srt"), stem + QStringLiteral(".vtt")};
    const QString language = subtitleLanguage.trimmed();
    const bool joinable = !language.isEmpty() && !language.contains(u'/') && !language.contains(QChar(0)) &&
                          !language.contains(QStringLiteral(".."));
    if (joinable) {
        names << stem + u'.' + language + QStringLiteral(".srt");
        names << stem + u'.' + language + QStringLiteral(".vtt");
    }
    const QDir folder = file.dir();
    QStringList paths;
    for (const QString& name : names) paths << folder.filePath(name);
    return paths;
}

}  // namespace quorvel

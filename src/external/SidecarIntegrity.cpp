/*
 * Gives each tool a verdict and reduces it to yes or no by policy. verify compares the file's
 * identity with the one cached under its name and, when they differ, has computeVerdict check,
 * look up and hash the file. Its lock covers the cache and the manifest as well, so computeVerdict
 * relies on being called from there.
 */
#include "SidecarIntegrity.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorvel {

// A failed stat leaves the defaults, whose size of -1 matches no existing file. A missing file's
// verdict is therefore cached only until the file appears.
SidecarIntegrity::FileIdentity SidecarIntegrity::FileIdentity::of(const QString& path) {
    FileIdentity identity;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return identity;
    identity.device = st.st_dev;
    identity.inode = st.st_ino;
    identity.size = st.st_size;
    // Past the year 2262 the count wraps (in unsigned arithmetic, where that is
    // defined) instead of overflowing.
    identity.modificationNanoseconds = qint64(quint64(st.st_mtim.tv_sec) * 1000000000u + quint64(st.st_mtim.tv_nsec));
    return identity;
}

SidecarIntegrity::SidecarIntegrity(Policy policy, ManifestLoader manifestLoader, Digest digest)
    : policy_(policy), manifestLoader_(std::move(manifestLoader)), digest_(std::move(digest)) {}

SidecarIntegrity::Verdict SidecarIntegrity::verify(const QString& path) {
    std::lock_guard turn(turn_);
    const QString name = QFileInfo(path).fileName();
    // Taken before hashing: if the file changes meanwhile, the stored identity is the old one and
    // the next call computes again.
    const FileIdentity identity = FileIdentity::of(path);
    const auto cached = verdicts_.constFind(name);
    if (cached != verdicts_.constEnd() && cached->first == identity) return cached->second;
    Verdict verdict = computeVerdict(path, name);
    verdicts_.insert(name, {identity, verdict});
    return verdict;
}

SidecarIntegrity::Verdict SidecarIntegrity::computeVerdict(const QString& path, const QString& name) {
    if (!BinaryLocator::isExecutableFile(path)) return Verdict::unreadable(QStringLiteral("not an executable file"));
    if (!manifestLoaded_) {
        manifest_ = manifestLoader_();
        // Set even when loading gave nothing, so a missing manifest is not looked for again by
        // this object.
        manifestLoaded_ = true;
    }
    if (!manifest_ || manifest_->isEmpty()) return Verdict::manifestUnavailable();
    const auto entry = manifest_->constFind(name);
    if (entry == manifest_->constEnd()) return Verdict::notInManifest(name);
    const Result<QString, QString> digest = digest_(path);
    if (!digest.isOk()) return Verdict::unreadable(digest.isFailure() ? digest.error() : QString());
    if (entry->compare(digest.value(), Qt::CaseInsensitive) == 0) return Verdict::verified();
    return Verdict::digestMismatch(*entry, digest.value());
}

bool SidecarIntegrity::isTrusted(const QString& path) {
    switch (verify(path).kind) {
        case Verdict::Kind::verified:
            return true;
        case Verdict::Kind::digestMismatch:
        case Verdict::Kind::notInManifest:
            return false;
        case Verdict::Kind::unreadable:
        case Verdict::Kind::manifestUnavailable:
            return policy_ == Policy::allowUnverified;
    }
    return false;
}

}  // namespace quorvel

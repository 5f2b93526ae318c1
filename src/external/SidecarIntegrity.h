#pragma once

#include "BinaryLocator.h"
#include "Result.h"

#include <QHash>
#include <QString>

#include <functional>
#include <limits>
#include <mutex>
#include <optional>

namespace quorvel {

// Checks the application's tools against the installation's checksum manifest
// and remembers each verdict while the file stays unchanged (same device, inode,
// size and modification time). Serialised: one verification at a time, hashing
// included, so concurrent callers never hash the same file twice.
class SidecarIntegrity {
public:
    enum class Policy { requireVerification, allowUnverified };

    struct Verdict {
        enum class Kind { verified, digestMismatch, notInManifest, unreadable, manifestUnavailable };

        static Verdict verified() { return {Kind::verified, {}, {}, {}, {}}; }
        static Verdict digestMismatch(QString expected, QString actual) {
            return {Kind::digestMismatch, std::move(expected), std::move(actual), {}, {}};
        }
        static Verdict notInManifest(QString filename) {
            return {Kind::notInManifest, {}, {}, std::move(filename), {}};
        }
        static Verdict unreadable(QString reason) { return {Kind::unreadable, {}, {}, {}, std::move(reason)}; }
        static Verdict manifestUnavailable() { return {Kind::manifestUnavailable, {}, {}, {}, {}}; }

        Kind kind = Kind::manifestUnavailable;
        QString expected;  // digestMismatch: the manifest's digest
        QString actual;    // digestMismatch: the computed digest
        QString filename;  // notInManifest
        QString reason;    // unreadable
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };

    struct FileIdentity {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = -1;
        qint64 modificationNanoseconds = std::numeric_limits<qint64>::min();  // unknown: the distant past
        static FileIdentity of(const QString& path);
        friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
    };

    using ManifestLoader = std::function<std::optional<BinaryLocator::Manifest>()>;
    using Digest = std::function<Result<QString, QString>(const QString& path)>;

    explicit SidecarIntegrity(
        Policy policy = Policy::requireVerification,
        ManifestLoader manifestLoader = [] { return BinaryLocator::loadSidecarManifest(); },
        Digest digest = &BinaryLocator::sha256);

    Policy policy() const { return policy_; }

    // Never fails; the verdict is keyed by the file's name.
    Verdict verify(const QString& path);
    // verified: true; digestMismatch, notInManifest: false; unreadable and
    // manifestUnavailable: true only under allowUnverified.
    bool isTrusted(const QString& path);

private:
    Verdict computeVerdict(const QString& path, const QString& name);

    const Policy policy_;
    const ManifestLoader manifestLoader_;
    const Digest digest_;

    std::mutex turn_;
    bool manifestLoaded_ = false;
    std::optional<BinaryLocator::Manifest> manifest_;
    QHash<QString, std::pair<FileIdentity, Verdict>> verdicts_;
};

}  // namespace quorvel

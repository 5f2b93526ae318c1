/*
 * Runs the checksum check that decides whether a bundled command-line tool may be used, against
 * real scripts in temporary folders. The cases build up from parsing a manifest, through hashing a
 * file and remembering its verdict, to a resolver that turns a verdict into either a path or a
 * refusal sentence. The folder cases write scripts and manifest before the first query, since the
 * verifier fetches the manifest through a callback. The last case instead resolves the tools
 * staged in the build directory, so it needs that staging to have happened.
 */
#include "BinaryLocator.h"
#include "LiveBinaryResolver.h"
#include "SidecarIntegrity.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quorvel;
using Verdict = SidecarIntegrity::Verdict;

namespace {

// Gives 64 lower-case hex digits, the form in which the parser returns digests, so the result can
// stand in a manifest or in an expected verdict unchanged.
QString digestOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A tool folder of our own: executable scripts and a manifest.
class ToolFolder {
public:
    QString path() const { return dir_.path(); }
    QString tool(const QString& name) const { return dir_.filePath(name); }
    // A failed write is recorded as a test failure but does not stop the test, and the path is
    // returned either way.
    QString addTool(const QString& name, const QByteArray& contents, bool executable = true) {
        EXPECT_TRUE(test::writeFile(tool(name), contents, executable));
        return tool(name);
    }
    // The name is fixed because the loader is given folders only and finds the manifest in them by
    // itself.
    void writeManifest(const QByteArray& text) {
        EXPECT_TRUE(test::writeFile(dir_.filePath(QStringLiteral("SHA256SUMS")), text));
    }

private:
    // The folder is removed from disk together with this object, so a ToolFolder must outlive the
    // verifiers and resolvers that were given its path.
    QTemporaryDir dir_;
};

// The two scripts differ in their text, so the digest listed for one can never match the other.
const QByteArray kYtDlp = "#!/bin/sh\necho engine\n";
const QByteArray kFfmpeg = "#!/bin/sh\necho ffmpeg\n";

// Counts how often each verifier really hashes a file.
struct CountingDigest {
    // Shared so that copies of the closure add to the same number the test reads. A plain counter
    // captured by value would count in the copy and stay at zero here.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    // Still returns the real digest, so verdicts are the same as without counting.
    SidecarIntegrity::Digest digest() const {
        return [calls = calls](const QString& path) {
            ++*calls;
            return BinaryLocator::sha256(path);
        };
    }
};

// Copies the folder's path into the manifest callback, not the folder itself. The manifest is read
// when the verifier calls back, not when it is built.
std::shared_ptr<SidecarIntegrity> verifierFor(
    const ToolFolder& folder, SidecarIntegrity::Digest digest = &BinaryLocator::sha256,
    SidecarIntegrity::Policy policy = SidecarIntegrity::Policy::requireVerification) {
    return std::make_shared<SidecarIntegrity>(
        policy, [folders = QStringList{folder.path()}] { return BinaryLocator::loadSidecarManifest(folders); },
        std::move(digest));
}

}  // namespace

TEST(ChecksumManifest, ParsesSha256sumOutputLeniently) {
    const QString upper = QStringLiteral("AB").repeated(32);
    // Line feed, carriage return and U+2028 each end a line here. The names lose their directory
    // part and the leading star, and the digest is folded to lower case.
    const BinaryLocator::Manifest manifest = BinaryLocator::parseChecksums(
        QStringLiteral("# comment\n\n  %1  bin/yt-dlp  \r%2 *ffmpeg\u2028%3\t./ffprobe extra fields\nlonely\n"
                       "%4  ffprobe\r\n")
            .arg(upper, QStringLiteral("cd").repeated(32), QStringLiteral("ef").repeated(32),
                 QStringLiteral("01").repeated(32)));
    // The comment, the blank line and the one-word line give no entry, and the two ffprobe lines
    // share one key. Trailing words are not part of a name, or there would be a fourth entry.
    EXPECT_EQ(manifest.size(), 3);
    EXPECT_EQ(manifest.value(QStringLiteral("yt-dlp")), upper.toLower());
    EXPECT_EQ(manifest.value(QStringLiteral("ffmpeg")), QStringLiteral("cd").repeated(32));
    EXPECT_EQ(manifest.value(QStringLiteral("ffprobe")), QStringLiteral("01").repeated(32)) << "the later line wins";
    EXPECT_TRUE(BinaryLocator::parseChecksums(QStringLiteral("# only\n\n   \n")).isEmpty());
}

TEST(ChecksumManifest, LoadsFromTheFirstFolderWithAReadableNonEmptyManifest) {
    ToolFolder invalidUtf8, commentsOnly, good;
    // The byte 0xff cannot occur in UTF-8, so this manifest does not decode and the loader moves
    // on to the next folder.
    invalidUtf8.writeManifest("\xff\xfe  yt-dlp\n");
    commentsOnly.writeManifest("# nothing here\n");
    good.writeManifest(QStringLiteral("%1  yt-dlp\n").arg(QStringLiteral("aa").repeated(32)).toUtf8());
    const auto manifest = BinaryLocator::loadSidecarManifest({invalidUtf8.path(), commentsOnly.path(), good.path()});
    ASSERT_TRUE(manifest.has_value());
    EXPECT_EQ(manifest->value(QStringLiteral("yt-dlp")), QStringLiteral("aa").repeated(32));
    // With no usable manifest the result is absent rather than empty, so callers can tell "no
    // manifest" from "not listed".
    EXPECT_FALSE(BinaryLocator::loadSidecarManifest({invalidUtf8.path(), commentsOnly.path()}).has_value());
}

TEST(SidecarIntegrity, HashesAnUnchangedToolOnceAndAChangedOneAgain) {
    ToolFolder folder;
    const QString path = folder.addTool(QStringLiteral("yt-dlp"), kYtDlp);
    // The upper-case digest and the bin/ prefix both differ from the tool on disk, yet the verdict
    // must still be verified.
    folder.writeManifest((digestOf(kYtDlp).toUpper() + QStringLiteral("  bin/yt-dlp\n")).toUtf8());
    CountingDigest counting;
    const auto verifier = verifierFor(folder, counting.digest());

    for (int i = 0; i < 3; ++i) EXPECT_EQ(verifier->verify(path), Verdict::verified());
    EXPECT_TRUE(verifier->isTrusted(path));
    // Three verify calls and one isTrusted call share a single hash.
    EXPECT_EQ(*counting.calls, 1);

    const QByteArray changed = "#!/bin/sh\necho changed engine\n";
    ASSERT_TRUE(test::writeFile(path, changed, true));
    EXPECT_EQ(verifier->verify(path), Verdict::digestMismatch(digestOf(kYtDlp), digestOf(changed)));
    EXPECT_FALSE(verifier->isTrusted(path));
    // The path is the same but the file is not, so verify hashes again and the count goes from 1
    // to 2. The isTrusted call after it reuses that mismatch verdict.
    EXPECT_EQ(*counting.calls, 2);

    // Another verifier keeps verdicts of its own.
    const auto other = verifierFor(folder, counting.digest());
    other->verify(path);
    // Both verifiers count into the same number, so the second one's first hash brings it from 2
    // to 3.
    EXPECT_EQ(*counting.calls, 3);
}

TEST(SidecarIntegrity, FileIdentityTellsFarFutureModificationTimesApart) {
    ToolFolder folder;
    const QString path = folder.addTool(QStringLiteral("yt-dlp"), kYtDlp);
    const QByteArray native = QFile::encodeName(path);
    // Sets access and modification time alike, then reads the identity back. Gives nothing when
    // the file system rejects the time.
    const auto identityAt = [&](time_t seconds, long nanoseconds) {
        const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
        return ::utimensat(AT_FDCWD, native.constData(), times, 0) == 0
                   ? std::optional(SidecarIntegrity::FileIdentity::of(path))
                   : std::nullopt;
    };
    // In nanoseconds this is about 1.04e19, while a signed 64-bit number ends near 9.22e18. An
    // identity squeezed into one such number would overflow.
    const time_t year2300 = 10413792000;  // beyond what 64-bit nanoseconds hold
    const auto first = identityAt(year2300, 0);
    const auto second = identityAt(year2300, 1);
    if (!first || !second) GTEST_SKIP() << "the file system cannot store such a time";
    // One nanosecond apart must still count as a different file state, or a changed tool could
    // keep its old verdict.
    EXPECT_NE(*first, *second);
    // Reading an untouched file again gives an equal identity; otherwise no verdict could ever be
    // reused.
    EXPECT_EQ(SidecarIntegrity::FileIdentity::of(path), *second);
}

TEST(LiveBinaryResolver, RefusesChangedUnlistedAndUnverifiableToolsWithTheirSentences) {
    struct Case {
        const char* what;
        QByteArray manifest;
        QString expected;
    };
    // A well-formed digest that is not the script's, so the entry is found and the comparison
    // fails.
    const QByteArray changedManifest = (QStringLiteral("00").repeated(32) + QStringLiteral("  yt-dlp\n")).toUtf8();
    // Lists another tool only: the manifest is present and not empty, which separates "unlisted"
    // from "no manifest".
    const QByteArray otherManifest = (digestOf(kFfmpeg) + QStringLiteral("  ffmpeg\n")).toUtf8();
    const Case cases[] = {
        {"changed", changedManifest,
         "The bundled yt-dlp engine does not match this build's checksum, so it was not run. Reinstall the app to "
         "restore it."},
        {"unlisted", otherManifest,
         "The bundled yt-dlp engine is not listed in this build's checksum manifest, so it was not run."},
        {"no manifest", "# empty\n",
         "This build shipped no checksum manifest, so the yt-dlp engine cannot be verified and was not run."},
    };
    for (const Case& c : cases) {
        ToolFolder folder;
        const QString marker = folder.tool(QStringLiteral("launched"));
        // Running this script would create the marker file, so its absence afterwards shows that
        // resolving did not launch the tool.
        folder.addTool(QStringLiteral("yt-dlp"), "#!/bin/sh\ntouch '" + marker.toUtf8() + "'\n");
        folder.writeManifest(c.manifest);
        LiveBinaryResolver resolver(verifierFor(folder), SidecarIntegrity::Policy::requireVerification,
                                    SidecarLocations{{folder.path()}, {}});
        const SidecarResolution resolution = resolver.ytDlpPath();
        ASSERT_TRUE(resolution.isFailure()) << c.what;
        EXPECT_EQ(resolution.error().kind, SidecarResolutionFailure::Kind::integrityRejected) << c.what;
        EXPECT_EQ(resolution.error().description(), c.expected) << c.what;
        EXPECT_FALSE(QFile::exists(marker)) << c.what;
    }

    // Built by hand because only the wording is checked here; the system's reason appears inside
    // the sentence.
    const auto unreadable = SidecarResolutionFailure::integrityRejected(
        QStringLiteral("ffmpeg"), Verdict::unreadable(QStringLiteral("Permission denied")));
    EXPECT_EQ(unreadable.description(),
              QStringLiteral("The bundled ffmpeg engine could not be verified (Permission denied) and was not run. "
                             "Reinstall the app."));
    EXPECT_EQ(SidecarResolutionFailure::notFound(QStringLiteral("ffmpeg")).description(),
              QStringLiteral("The ffmpeg engine is missing from the app's installation. Reinstall the app."));
}

TEST(LiveBinaryResolver, ResolvesVerifiedToolsAndNeverLooksPastARefusedOne) {
    ToolFolder first, second;
    first.addTool(QStringLiteral("ffmpeg"), kFfmpeg);
    first.addTool(QStringLiteral("yt-dlp"), "#!/bin/sh\necho tampered\n");
    first.addTool(QStringLiteral("ffprobe"), kFfmpeg, /*executable=*/false);  // not executable: not there
    // Lists the digest of the good yt-dlp, while the first folder holds a different script under
    // that name. ffprobe is left out on purpose of the last check below.
    first.writeManifest((digestOf(kFfmpeg) + "  ffmpeg\n" + digestOf(kYtDlp) + "  yt-dlp\n").toUtf8());
    second.addTool(QStringLiteral("yt-dlp"), kYtDlp);
    second.addTool(QStringLiteral("ffprobe"), kFfmpeg);

    // The resolver searches both folders, but the verifier reads the manifest of the first one
    // only.
    LiveBinaryResolver resolver(verifierFor(first), SidecarIntegrity::Policy::requireVerification,
                                SidecarLocations{{first.path(), second.path()}, {}});
    const SidecarResolution ffmpeg = resolver.ffmpegPath();
    ASSERT_TRUE(ffmpeg.isOk());
    EXPECT_EQ(ffmpeg.value(), (ResolvedSidecar{first.tool("ffmpeg"), "ffmpeg", ResolvedSidecar::Origin::bundled}));
    EXPECT_TRUE(resolver.ytDlpPath().isFailure()) << "the good copy in the second folder is not a way around";
    // The first executable ffprobe is in the second folder; it is not listed.
    const SidecarResolution ffprobe = resolver.ffprobePath();
    ASSERT_TRUE(ffprobe.isFailure());
    // "Not in manifest" rather than "not found" shows that the search went past the non-executable
    // copy and reached the second folder.
    EXPECT_EQ(ffprobe.error().verdict, Verdict::notInManifest(QStringLiteral("ffprobe")));
}

TEST(LiveBinaryResolver, SystemCopiesOnlyUnderAllowUnverified) {
    ToolFolder empty, system;
    const QString systemFfmpeg = system.addTool(QStringLiteral("ffmpeg"), kFfmpeg);
    // The first candidate was never created, so the lookup has to go on to the second one in the
    // list.
    const SidecarLocations locations{{empty.path()},
                                     {{QStringLiteral("ffmpeg"), {system.tool("missing"), systemFfmpeg}}}};

    LiveBinaryResolver strict(verifierFor(empty), SidecarIntegrity::Policy::requireVerification, locations);
    ASSERT_TRUE(strict.ffmpegPath().isFailure());
    // Under the strict policy the system copy is not even considered: the answer is "not found",
    // not a failed verification.
    EXPECT_EQ(strict.ffmpegPath().error(), SidecarResolutionFailure::notFound(QStringLiteral("ffmpeg")));

    LiveBinaryResolver lenient(verifierFor(empty), SidecarIntegrity::Policy::allowUnverified, locations);
    const SidecarResolution resolved = lenient.ffmpegPath();
    ASSERT_TRUE(resolved.isOk());
    // The origin records that this copy did not come from the bundle, so a caller can tell the two
    // apart.
    EXPECT_EQ(resolved.value(), (ResolvedSidecar{systemFfmpeg, "ffmpeg", ResolvedSidecar::Origin::systemFallback}));
    // No system candidates are given for yt-dlp, so even the lenient policy finds nothing.
    EXPECT_EQ(lenient.ytDlpPath().error(), SidecarResolutionFailure::notFound(QStringLiteral("yt-dlp")));
}

TEST(LiveBinaryResolver, TheStagedToolsVerifyAgainstTheirManifest) {
    LiveBinaryResolver resolver(std::make_shared<SidecarIntegrity>());
    // Pointers to the interface's members let one loop put the three lookups through the same
    // checks.
    for (auto resolve : {&BinaryResolving::ytDlpPath, &BinaryResolving::ffmpegPath, &BinaryResolving::ffprobePath}) {
        const SidecarResolution resolution = (resolver.*resolve)();
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a good result.
        ASSERT_TRUE(resolution.isOk()) << resolution.error().description().toStdString();
        EXPECT_EQ(resolution.value().origin, ResolvedSidecar::Origin::bundled);
        EXPECT_TRUE(resolution.value().path.startsWith(test::buildDir() + QStringLiteral("/libexec/quorvel/")));
    }
}

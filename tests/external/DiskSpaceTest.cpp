/*
 * Checks the decision whether a download fits on the disk, and the measurement behind it. The
 * policy tests feed fixed byte counts through the DiskSpaceChecking interface, so their sums are
 * exact. The live checker is compared with statvfs on the running machine, which allows
 * approximate checks only.
 */
#include "DiskSpacePolicy.h"
#include "LiveDiskSpaceChecker.h"

#include <QHash>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

#include <sys/statvfs.h>

using namespace quorvel;

namespace {

// Looks a folder up by its exact path. A folder that is not listed has unknown space, which is
// different from 0 bytes free.
struct SpacePerFolder final : DiskSpaceChecking {
    QHash<QString, qint64> bytes;
    std::optional<qint64> availableFreeBytes(const QString& path) const override {
        if (!bytes.contains(path)) return std::nullopt;
        return bytes.value(path);
    }
};

struct FixedSpace final : DiskSpaceChecking {
    std::optional<qint64> bytes;
    std::optional<qint64> availableFreeBytes(const QString&) const override { return bytes; }
};

// Counts the blocks open to ordinary users (f_bavail), not those reserved for root, and gives -1
// when the path can't be measured.
qint64 freeAt(const char* path) {
    struct statvfs vfs {};
    return ::statvfs(path, &vfs) == 0 ? qint64(vfs.f_bavail) * qint64(vfs.f_frsize) : -1;
}

}  // namespace

TEST(DiskSpacePolicy, ExpectedSizePlusHeadroomMustBeFreeAndUnknownNeverBlocks) {
    FixedSpace space;
    space.bytes = 600000000;
    // An assessment holds the verdict, the free bytes and the required bytes. The headroom is
    // 524288000 bytes (500 MiB); an expected 100000000 raises the need to 624288000, more than the
    // 600000000 free. Exactly 624288000 free is enough.
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpace("/d", std::nullopt, space),
              (DiskSpacePolicy::Assessment{true, 600000000, 524288000}));
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpace("/d", 100000000, space),
              (DiskSpacePolicy::Assessment{false, 600000000, 624288000}));
    space.bytes = 624288000;
    EXPECT_TRUE(DiskSpacePolicy::hasSufficientSpace("/d", 100000000, space).sufficient);
    space.bytes.reset();
    // With the free space unknown, even an expected 1000000000000 bytes passes, and the required
    // figure stays at the bare headroom.
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpace("/d", 1000000000000, space),
              (DiskSpacePolicy::Assessment{true, std::nullopt, 524288000}));
}

TEST(DiskSpacePolicy, AJobNeedsRoomInItsWorkspaceAndAtItsDestination) {
    SpacePerFolder space;
    space.bytes = {{"/downloads", 900000000}, {"/cache/jobs", 550000000}};
    using enum DiskSpacePolicy::Volume;
    // Both folders need the full 624288000 bytes, and the assessment names the volume that falls
    // short.
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpaceForJob("/downloads", "/cache/jobs", 100000000, space),
              (DiskSpacePolicy::Assessment{false, 550000000, 624288000, workspace}));
    // When both have room, the tighter volume is reported.
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpaceForJob("/downloads", "/cache/jobs", std::nullopt, space),
              (DiskSpacePolicy::Assessment{true, 550000000, 524288000, workspace}));
    // An unknown workspace does not block the job; the destination is judged alone.
    space.bytes.remove("/cache/jobs");
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpaceForJob("/downloads", "/cache/jobs", 100000000, space),
              (DiskSpacePolicy::Assessment{true, 900000000, 624288000, destination}));
    space.bytes = {{"/downloads", 550000000}, {"/cache/jobs", 900000000}};
    EXPECT_EQ(DiskSpacePolicy::hasSufficientSpaceForJob("/downloads", "/cache/jobs", 100000000, space),
              (DiskSpacePolicy::Assessment{false, 550000000, 624288000, destination}));
}

TEST(LiveDiskSpaceChecker, MeasuresTheNearestExistingAncestor) {
    QTemporaryDir dir;
    const LiveDiskSpaceChecker checker;
    // Free space moves while other work writes; compare loosely.
    constexpr qint64 tolerance = 256ll << 20;
    const auto missing = checker.availableFreeBytes(dir.filePath(QStringLiteral("not/yet/there")));
    ASSERT_TRUE(missing.has_value());
    EXPECT_NEAR(double(*missing), double(freeAt(QFile::encodeName(dir.path()).constData())), double(tolerance));

    // A second file system, when the machine has one, tells the volumes apart.
    if (const qint64 shm = freeAt("/dev/shm"); shm >= 0 && std::llabs(shm - freeAt("/")) > 4 * tolerance) {
        // Reached only when the two file systems differ by more than 1 GiB (4 times 256 MiB),
        // since closer values could not show which one was measured.
        const auto onShm = checker.availableFreeBytes(QStringLiteral("/dev/shm/quorvel-not-there/x"));
        ASSERT_TRUE(onShm.has_value());
        EXPECT_NEAR(double(*onShm), double(shm), double(tolerance));
    }

    // No part of this path exists, so the search upwards must end at the root.
    const auto root = checker.availableFreeBytes(QStringLiteral("/no-such-top-folder/a/b"));
    ASSERT_TRUE(root.has_value());
    EXPECT_NEAR(double(*root), double(freeAt("/")), double(tolerance));
}

#include "ArtifactStoring.h"
#include "DeliveryRecord.h"
#include "JobWorkspace.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <thread>

using namespace quorvel;
using quorvel::test::readFile;
using quorvel::test::writeFile;

namespace {

class DeliveryRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(temp.isValid());
        ASSERT_FALSE(workspace.prepare().has_value());
        ASSERT_TRUE(writeFile(delivered, QByteArray(1234, 'v')));
        const std::optional<FileIdentity> identity = FileIdentity::of(delivered);
        ASSERT_TRUE(identity);
        noted = *identity;
    }

    // A record as the app writes it, of the delivered file, with `replace`
    // applied to its bytes.
    QByteArray recordBytes(const QByteArray& from = {}, const QByteArray& to = {}) const {
        const DeliveryRecord record{.filePath = delivered,
                                    .file = noted,
                                    .deliveredHeight = 720,
                                    .deliveredDuration = 12.5,
                                    .editorConversion = EditorConversionOutcome::keptOriginal("vp9", "Too slow."),
                                    .trimFailure = QStringLiteral("No key frame.")};
        EXPECT_FALSE(record.write(workspace).has_value());
        QByteArray bytes = readFile(workspace.deliveryRecordPath());
        if (!from.isEmpty()) {
            EXPECT_TRUE(bytes.contains(from)) << from.constData();
            bytes.replace(from, to);
        }
        return bytes;
    }

    QTemporaryDir temp;
    const JobWorkspace workspace = LiveArtifactStore(temp.path() + "/jobs").makeWorkspace(QUuid::createUuid());
    const QString delivered = temp.path() + "/clip.mp4";
    FileIdentity noted;
};

}  // namespace

// What a release wrote before a launch must still be taken after it.
TEST_F(DeliveryRecordTest, ARecordWrittenByTodaysReleaseStillReads) {
    const QByteArray stored = "{\"deliveredDuration\":12.5,\"deliveredHeight\":720,\"device\":\"" +
                              QByteArray::number(noted.device) +
                              "\",\"editorConversion\":{\"keptOriginal\":{\"codec\":\"vp9\",\"reason\":\"Too slow.\"}},"
                              "\"filePath\":\"" +
                              delivered.toUtf8().replace("/", "\\/") + "\",\"inode\":\"" +
                              QByteArray::number(noted.inode) + "\",\"modifiedNanoseconds\":" +
                              QByteArray::number(noted.modifiedNanoseconds) +
                              ",\"modifiedSeconds\":" + QByteArray::number(noted.modifiedSeconds) +
                              ",\"size\":1234,\"sponsorBlockSkipped\":false,"
                              "\"trimFailure\":\"No key frame.\",\"usedFallback\":false}";
    EXPECT_EQ(recordBytes(), stored) << "written as before";
    ASSERT_TRUE(writeFile(workspace.deliveryRecordPath(), stored));
    const std::optional<DeliveryRecord> record = DeliveryRecord::read(workspace);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->filePath, delivered);
    EXPECT_EQ(record->file, noted);
    EXPECT_EQ(record->deliveredHeight, 720);
    EXPECT_EQ(record->deliveredDuration, 12.5);
    EXPECT_EQ(record->editorConversion, EditorConversionOutcome::keptOriginal("vp9", "Too slow."));
    EXPECT_EQ(record->trimFailure, QStringLiteral("No key frame."));
    EXPECT_TRUE(record->isInPlace());
}

// A remount gives the disk another device number; the file keeps its inode,
// size and modification time, and any of those changed is another file.
TEST_F(DeliveryRecordTest, TheFileIsInPlaceUnderAnotherDeviceNumberButNotWithAnythingElseChanged) {
    struct Case {
        const char* name;
        void (*change)(FileIdentity&);
        bool inPlace;
    };
    const Case cases[] = {
        {"as noted", [](FileIdentity&) {}, true},
        {"another device number", [](FileIdentity& f) { f.device += 1; }, true},
        {"no device number alike", [](FileIdentity& f) { f.device = ~f.device; }, true},
        {"another inode", [](FileIdentity& f) { f.inode += 1; }, false},
        {"another size", [](FileIdentity& f) { f.size += 1; }, false},
        {"another second", [](FileIdentity& f) { f.modifiedSeconds += 1; }, false},
        {"another nanosecond",
         [](FileIdentity& f) { f.modifiedNanoseconds = f.modifiedNanoseconds == 0 ? 1 : f.modifiedNanoseconds - 1; },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileIdentity stored = noted;
        c.change(stored);
        EXPECT_EQ(stored.isSameFileAs(noted), c.inPlace);
        // Through the file, as a launch reads it.
        const DeliveryRecord written{.filePath = delivered, .file = stored};
        ASSERT_FALSE(written.write(workspace).has_value());
        const std::optional<DeliveryRecord> record = DeliveryRecord::read(workspace);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->file, stored);
        EXPECT_EQ(record->isInPlace(), c.inPlace);
    }
}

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
    const QByteArray stored =
        "{\"deliveredDuration\":12.5,\"deliveredHeight\":720,\"device\":\"" + QByteArray::number(noted.device) +
        "\",\"editorConversion\":{\"keptOriginal\":{\"codec\":\"vp9\",\"reason\":\"Too slow.\"}},"
        "\"filePath\":\"" +
        delivered.toUtf8().replace("/", "\\/") + "\",\"inode\":\"" + QByteArray::number(noted.inode) +
        "\",\"modifiedNanoseconds\":" + QByteArray::number(noted.modifiedNanoseconds) +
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

// Values, keys and bytes the app never writes: each refuses the record.
TEST_F(DeliveryRecordTest, RefusesARecordHoldingWhatNoWriterMakes) {
    ASSERT_TRUE(writeFile(workspace.deliveryRecordPath(), recordBytes()));
    ASSERT_TRUE(DeliveryRecord::read(workspace)) << "the record as written is taken";

    const QByteArray path = delivered.toUtf8().replace("/", "\\/");
    const QByteArray size = "\"size\":1234";
    const QByteArray height = "\"deliveredHeight\":720";
    const QByteArray length = "\"deliveredDuration\":12.5";
    const QByteArray nanoseconds = "\"modifiedNanoseconds\":" + QByteArray::number(noted.modifiedNanoseconds);
    const std::pair<const char*, QByteArray> refused[] = {
        {"a byte-order mark", "\xEF\xBB\xBF" + recordBytes()},
        {"a blank before it", " " + recordBytes()},
        {"a second filePath, naming another file",
         recordBytes("\"filePath\":", "\"filePath\":\"" + path + ".other\",\"filePath\":")},
        {"a second filePath, spelt with an escape",
         recordBytes("\"filePath\":", "\"filePath\":\"" + path + "\",\"file\\u0050ath\":")},
        {"a repeated key inside the conversion", recordBytes("\"codec\":", "\"reason\":\"x\",\"codec\":")},
        {"a negative size", recordBytes(size, "\"size\":-1234")},
        {"a negative length", recordBytes(length, "\"deliveredDuration\":-12.5")},
        {"a length of 1e308", recordBytes(length, "\"deliveredDuration\":1e308")},
        {"a height of 2^63-1", recordBytes(height, "\"deliveredHeight\":9223372036854775807")},
        {"a negative height", recordBytes(height, "\"deliveredHeight\":-720")},
        {"a billion nanoseconds", recordBytes(nanoseconds, "\"modifiedNanoseconds\":1000000000")},
        {"negative nanoseconds", recordBytes(nanoseconds, "\"modifiedNanoseconds\":-1")},
        {"a NUL inside trimFailure", recordBytes("No key frame.", "No key\\u0000 frame.")},
        {"a NUL inside the conversion's reason", recordBytes("Too slow.", "Too\\u0000slow.")},
        {"a NUL inside the codec", recordBytes("\"vp9\"", "\"vp9\\u0000\"")},
    };
    for (const auto& [name, bytes] : refused) {
        ASSERT_TRUE(writeFile(workspace.deliveryRecordPath(), bytes)) << name;
        EXPECT_FALSE(DeliveryRecord::read(workspace)) << name;
    }
}

// A record the tools' long or odd output went into is still one the reader takes.
TEST_F(DeliveryRecordTest, EveryRecordWrittenReadsBack) {
    const QString controls = QString(200 * 1024, QChar(u'\x01'));
    const DeliveryRecord record{
        .filePath = delivered,
        .file = noted,
        .editorConversion = EditorConversionOutcome::keptOriginal("h264" + controls, "ffmpeg said:\n" + controls),
        .trimFailure = QStringLiteral("Trim failed (stream copy). ffmpeg said: a\u0000b") + controls};
    ASSERT_FALSE(record.write(workspace).has_value());
    const std::optional<DeliveryRecord> read = DeliveryRecord::read(workspace);
    ASSERT_TRUE(read) << readFile(workspace.deliveryRecordPath()).size() << " bytes";
    ASSERT_TRUE(read->trimFailure);
    EXPECT_TRUE(read->trimFailure->startsWith("Trim failed (stream copy). ffmpeg said: ab\x01"));
    ASSERT_TRUE(read->editorConversion);
    EXPECT_TRUE(read->editorConversion->reason.startsWith("ffmpeg said:\n\x01"));
    EXPECT_TRUE(read->isInPlace());

    // A height no picture has (a prober's odd answer) is left out, not the record.
    for (const qint64 height : {qint64(-1), qint64(1) << 40}) {
        DeliveryRecord odd = record;
        odd.deliveredHeight = height;
        ASSERT_FALSE(odd.write(workspace).has_value());
        const std::optional<DeliveryRecord> back = DeliveryRecord::read(workspace);
        ASSERT_TRUE(back) << height;
        EXPECT_EQ(back->deliveredHeight, std::nullopt);
    }
}

// Only a regular file, not reached through a link and no larger than any record,
// is read; anything else is refused at once.
TEST_F(DeliveryRecordTest, ReadsOnlyARegularFileOfARecordsSize) {
    const QString record = workspace.deliveryRecordPath();
    const QByteArray written = recordBytes();
    const QString elsewhere = temp.path() + "/elsewhere.json";
    ASSERT_TRUE(writeFile(elsewhere, written));
    ASSERT_TRUE(QFile::remove(record));

    // First a link to a record that would be taken, so that a reader that follows
    // links fails here, before the endless one.
    ASSERT_TRUE(QFile::link(elsewhere, record));
    ASSERT_FALSE(DeliveryRecord::read(workspace)) << "a link to a record";
    ASSERT_TRUE(QFile::remove(record));
    ASSERT_TRUE(QFile::link("/dev/zero", record));
    EXPECT_FALSE(DeliveryRecord::read(workspace)) << "a link to /dev/zero";
    ASSERT_TRUE(QFile::remove(record));

    ASSERT_EQ(::mkdir(QFile::encodeName(record).constData(), 0700), 0);
    EXPECT_FALSE(DeliveryRecord::read(workspace)) << "a folder";
    ASSERT_EQ(::rmdir(QFile::encodeName(record).constData()), 0);

    // Whitespace the parser skips makes a valid record too large to be one.
    QByteArray padded = written;
    padded.insert(1, QByteArray(64 * 1024, ' '));
    ASSERT_TRUE(writeFile(record, padded));
    EXPECT_FALSE(DeliveryRecord::read(workspace)) << "a file larger than any record";
    ASSERT_TRUE(QFile::remove(record));

    // A pipe whose writer waits for a reader, then hands over a whole record.
    const QByteArray fifo = QFile::encodeName(record);
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    std::thread writer([&] {
        // A reader gone by the time of the write makes it fail, not end the process.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        const int fd = ::open(fifo.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        [[maybe_unused]] const ssize_t n = ::write(fd, written.constData(), size_t(written.size()));
        ::close(fd);
    });
    EXPECT_FALSE(DeliveryRecord::read(workspace)) << "a pipe";
    // Lets the writer through if the reader never opened the pipe for long.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    writer.join();
    ::close(reader);
}

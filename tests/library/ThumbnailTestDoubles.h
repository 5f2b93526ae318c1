#pragma once

#include "MediaFixtures.h"
#include "ProcessRunning.h"
#include "RecordingRunner.h"
#include "TestSupport.h"
#include "ThumbnailStore.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>

namespace quorvel::test {

// A picture with a yellow mark in its top left corner.
inline QImage picture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QPainter painter(&image);
    painter.fillRect(0, 0, width / 2, height / 3, Qt::yellow);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format,
                          QImageIOHandler::Transformations transform = QImageIOHandler::TransformationNone,
                          bool progressive = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setTransformation(transform);
    writer.setProgressiveScanWrite(progressive);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return bytes;
}

// Writes `bytes` where an ffmpeg run would write its picture (its last argument).
inline ProcessRunner::Result writeOutput(const RecordingRunner::Call& call, const QByteArray& bytes = "frame") {
    writeFile(call.arguments.last(), bytes);
    return {};
}

inline ProcessRunner::Result exitWith(int code) {
    ProcessRunner::Result result;
    result.exitCode = code;
    return result;
}

// A resolver that answers `path` and counts how often it was asked.
struct CountingResolver {
    std::optional<QString> path = MediaFixtures::ffmpeg();
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);

    std::function<std::optional<QString>()> function() const {
        return [path = path, calls = calls] {
            ++*calls;
            return path;
        };
    }
};

// Asks the store and waits for its answer; a missing answer fails the test.
inline std::optional<QString> ask(ThumbnailStore& store, const ThumbnailRequest& request,
                                  std::chrono::seconds timeout = test::toolPatience) {
    auto promise = std::make_shared<std::promise<std::optional<QString>>>();
    std::future<std::optional<QString>> answer = promise->get_future();
    store.thumbnail(request, [promise](std::optional<QString> file) { promise->set_value(std::move(file)); });
    if (answer.wait_for(timeout) != std::future_status::ready) {
        ADD_FAILURE() << "the store did not answer";
        return std::nullopt;
    }
    return answer.get();
}

}  // namespace quorvel::test

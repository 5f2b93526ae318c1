#pragma once

#include "LocalHttpServer.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace quorvel::test {

// An RSS feed whose items the test adds, and which can fail or hold its answer.
class LocalFeed {
public:
    explicit LocalFeed(LocalHttpServer& server) : server_(server) {
        server.serveHandler(path, [this](const test::HttpRequest&) {
            ++requests_;
            while (held_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            if (failing_) return LocalHttpServer::statusResponse(500);
            return LocalHttpServer::bytesResponse(document(), "application/rss+xml");
        });
    }
    ~LocalFeed() {
        held_ = false;
        server_.removeRoute(path);
    }

    QString url() const { return server_.urlString(path); }
    void add(const QString& name) {
        std::lock_guard guard(mutex_);
        items_.prepend(name);
    }
    // Items named by a <guid> ("<name>-guid"), as most real feeds name them: the
    // engine then lists each link with data of its own after it.
    void setGuids(bool guids) { guids_ = guids; }
    void setFailing(bool failing) { failing_ = failing; }
    void setHeld(bool held) { held_ = held; }
    int requests() const { return requests_; }

    const QString path = QStringLiteral("/channel.rss");

private:
    QByteArray document() const {
        std::lock_guard guard(mutex_);
        QByteArray xml = R"(<?xml version="1.0" encoding="UTF-8"?><rss version="2.0"><channel>)"
                         R"(<title>Test Channel</title><link>)" +
                         server_.urlString(QStringLiteral("/")).toUtf8() + "</link><description>d</description>";
        for (const QString& item : items_) {
            const QByteArray link = server_.urlString("/" + item + ".mp4").toUtf8();
            const QByteArray guid = guids_ ? "<guid>" + item.toUtf8() + "-guid</guid>" : QByteArray();
            xml += "<item><title>" + item.toUtf8() + "</title><link>" + link + "</link>" + guid + "</item>";
        }
        return xml + "</channel></rss>";
    }

    LocalHttpServer& server_;
    mutable std::mutex mutex_;
    QStringList items_;
    std::atomic<bool> guids_{false};
    std::atomic<bool> failing_{false};
    std::atomic<bool> held_{false};
    std::atomic<int> requests_{0};
};

}  // namespace quorvel::test

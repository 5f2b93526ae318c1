#pragma once

#include <QByteArray>
#include <QNetworkProxy>
#include <QSslConfiguration>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QThread;

namespace quorvel {

// How thumbnail downloads talk to the network.
struct ThumbnailFetchSettings {
    std::chrono::milliseconds idleTimeout{10000};   // no byte for this long ends a transfer
    std::chrono::milliseconds totalTimeout{20000};  // a whole transfer, redirects included
    int connectionsPerHost = 4;
    qint64 maxBodyBytes = 2097152;
    int maxRedirects = 5;
    std::optional<QSslConfiguration> tls;  // absent: the system's trust store
    std::optional<QNetworkProxy> proxy;    // absent: the application's proxy
};

// Downloads thumbnail images on a network thread of its own, so neither the
// GUI thread nor a worker ever waits on the network. A body is handed over
// only when the transfer ended with a status of 200 to 299, a content type
// beginning with "image/" and at most `maxBodyBytes` bytes (a transfer that
// goes beyond is cut off at once). Every redirect hop must pass the remote
// thumbnail policy, and there are at most `maxRedirects` of them. No cookies
// are sent or kept and nothing is cached. At most `connectionsPerHost`
// transfers to one host run at a time; the others wait their turn.
class ThumbnailFetcher {
public:
    using Done = std::function<void(std::optional<QByteArray> body)>;

    explicit ThumbnailFetcher(ThumbnailFetchSettings settings = {});
    // Stops: every transfer still running or waiting is ended and its `done`
    // called (with nothing) before this returns.
    ~ThumbnailFetcher();
    ThumbnailFetcher(const ThumbnailFetcher&) = delete;
    ThumbnailFetcher& operator=(const ThumbnailFetcher&) = delete;

    // Any thread. `url` must already have passed the policy. `done` runs once,
    // on the network thread: keep it short.
    void fetch(const QUrl& url, Done done);

    // The same as destruction, for an owner that must stop earlier; later
    // fetches are answered with nothing at once.
    void stop();

    class Worker;

private:
    const ThumbnailFetchSettings settings_;
    std::mutex mutex_;
    bool stopped_ = false;
    std::unique_ptr<QThread> thread_;  // started on the first fetch
    Worker* worker_ = nullptr;         // lives on thread_
};

}  // namespace quorvel

#pragma once

#include "Result.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>
#include <stop_token>

namespace quorvel {

// One HTTP request of the application's own (release look-up, status feed), sent
// and awaited on the calling thread. It blocks that thread (a local event loop),
// so call it on a worker thread, never on the GUI thread.
namespace HttpFetch {

struct Request {
    QUrl url;
    QByteArray method = QByteArrayLiteral("GET");  // "GET" or "HEAD"
    QList<QPair<QByteArray, QByteArray>> headers;
    // The whole exchange, redirects included, must end within this time.
    std::chrono::milliseconds timeout{10000};
    // A longer answer is given up as soon as it grows past this.
    qint64 maximumBytes = 8 * 1024 * 1024;
    // Absent: the system's trust store and TLS defaults.
    std::optional<QSslConfiguration> sslConfiguration;
};

struct Response {
    int status = 0;
    QByteArray body;
    QUrl finalUrl;  // after redirects
};

// Any HTTP status counts as an answer; redirects are followed, never from https
// down to http. A failure carries a sentence for the log: the network error
// (also one after the status arrived, such as a body cut off or not
// decodable), the time-out or the size limit. A stop requested on `stop`
// gives `cancelled`.
Result<Response, QString> send(const Request& request, std::stop_token stop = {});

}  // namespace HttpFetch
}  // namespace quorvel

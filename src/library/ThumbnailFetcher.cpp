#include "ThumbnailFetcher.h"

#include "RemoteThumbnailPolicy.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <iterator>
#include <utility>
#include <vector>

namespace quorvel {

namespace {

// Keeps nothing and gives nothing. The requests already leave cookies out;
// an empty jar makes sure no path through the network layer sends or keeps one.
class NoCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace

class ThumbnailFetcher::Worker final : public QObject {
public:
    explicit Worker(ThumbnailFetchSettings settings) : settings_(std::move(settings)) {}

    void enqueue(const QUrl& url, Done done) {
        auto transfer = std::make_shared<Transfer>();
        transfer->url = url;
        transfer->host = url.host(QUrl::FullyEncoded).toLower();
        transfer->done = std::move(done);
        if (active_.value(transfer->host) < settings_.connectionsPerHost) {
            start(transfer);
        } else {
            waiting_[transfer->host].push_back(std::move(transfer));
        }
    }

    // Ends everything; every `done` has been called when this returns.
    void abortAll() {
        stopping_ = true;
        std::vector<std::shared_ptr<Transfer>> dropped;
        for (auto& queue : waiting_)
            for (auto& transfer : queue) dropped.push_back(std::move(transfer));
        waiting_.clear();
        for (const auto& transfer : dropped) transfer->done(std::nullopt);
        for (const auto& transfer : std::vector(running_)) {
            refuse(*transfer);
            complete(transfer, std::nullopt);  // in case the abort did not end it at once
        }
    }

private:
    struct Transfer {
        QUrl url;      // the current hop
        QString host;  // of the first link: the host whose turn this takes
        Done done;
        QNetworkReply* reply = nullptr;  // of the current hop
        QTimer* deadline = nullptr;      // the whole transfer, every hop
        QByteArray body;
        int hops = 0;
        bool refused = false;
        bool finished = false;
    };

    QNetworkAccessManager* manager() {
        if (!manager_) {
            manager_ = new QNetworkAccessManager(this);
            manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
            manager_->setCookieJar(new NoCookieJar);
            manager_->setAutoDeleteReplies(false);
            if (settings_.proxy) manager_->setProxy(*settings_.proxy);
        }
        return manager_;
    }

    void start(const std::shared_ptr<Transfer>& transfer) {
        ++active_[transfer->host];
        running_.push_back(transfer);
        transfer->deadline = new QTimer(this);
        transfer->deadline->setSingleShot(true);
        connect(transfer->deadline, &QTimer::timeout, this, [this, t = transfer.get()] { refuse(*t); });
        transfer->deadline->start(settings_.totalTimeout);
        send(transfer);
    }

    // Redirects are followed here, not by the network layer, so that each hop
    // is vetted before anything is sent to it.
    void send(const std::shared_ptr<Transfer>& transfer) {
        QNetworkRequest request(transfer->url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        request.setTransferTimeout(int(settings_.idleTimeout.count()));
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (settings_.tls) request.setSslConfiguration(*settings_.tls);

        QNetworkReply* reply = manager()->get(request);
        transfer->reply = reply;
        // Bounds what the network layer holds ahead of the size check. Smaller
        // would lose data: when the server closes the connection with more than
        // a buffer's worth still unread (common over TLS, where the bytes come
        // faster than they are handed on), Qt keeps one buffer's worth, drops
        // the rest, and the transfer hangs until the idle time-out. One byte
        // over the cap holds every acceptable rest, and a full buffer is
        // already too much.
        reply->setReadBufferSize(settings_.maxBodyBytes + 1);
        Transfer* t = transfer.get();  // these connections end with the hop, before the transfer
        connect(reply, &QNetworkReply::readyRead, reply, [this, t] {
            t->body += t->reply->readAll();
            if (t->body.size() > settings_.maxBodyBytes) refuse(*t);
        });
        connect(reply, &QNetworkReply::finished, this, [this, transfer] { hopEnded(transfer); });
    }

    void refuse(Transfer& transfer) {
        transfer.refused = true;
        if (transfer.reply) transfer.reply->abort();  // ends the hop at once
    }

    // By value: the caller's copy belongs to a connection this cuts.
    void hopEnded(std::shared_ptr<Transfer> transfer) {
        QNetworkReply* reply = std::exchange(transfer->reply, nullptr);
        QObject::disconnect(reply, nullptr, reply, nullptr);
        reply->disconnect(this);
        reply->deleteLater();
        if (transfer->finished) return;
        if (!transfer->refused) {
            if (const std::optional<QUrl> target = redirectTarget(*reply)) {
                if (++transfer->hops <= settings_.maxRedirects && RemoteThumbnailPolicy::allowsRedirect(*target)) {
                    transfer->url = *target;
                    transfer->body.clear();
                    send(transfer);
                    return;
                }
                transfer->refused = true;
            }
        }
        complete(transfer, acceptedBody(*transfer, *reply));
    }

    static std::optional<QUrl> redirectTarget(QNetworkReply& reply) {
        static const int redirects[] = {301, 302, 303, 307, 308};
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray location = reply.rawHeader("Location");
        if (std::find(std::begin(redirects), std::end(redirects), status) == std::end(redirects) || location.isEmpty())
            return std::nullopt;
        return reply.url().resolved(QUrl::fromEncoded(location));
    }

    std::optional<QByteArray> acceptedBody(Transfer& t, QNetworkReply& reply) const {
        if (t.refused || reply.error() != QNetworkReply::NoError) return std::nullopt;
        const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) return std::nullopt;
        if (!reply.rawHeader("Content-Type").startsWith("image/")) return std::nullopt;
        t.body += reply.readAll();
        if (t.body.size() > settings_.maxBodyBytes) return std::nullopt;
        return std::move(t.body);
    }

    void complete(const std::shared_ptr<Transfer>& transfer, std::optional<QByteArray> body) {
        if (transfer->finished) return;
        transfer->finished = true;
        transfer->deadline->stop();
        transfer->deadline->disconnect(this);
        transfer->deadline->deleteLater();  // this may run inside its own signal
        std::erase(running_, transfer);

        const QString& host = transfer->host;
        if (--active_[host] <= 0) active_.remove(host);
        const auto queue = waiting_.find(host);
        if (queue != waiting_.end() && !stopping_) {
            std::shared_ptr<Transfer> next = std::move(queue->front());
            queue->pop_front();
            if (queue->empty()) waiting_.erase(queue);
            start(next);
        }
        transfer->done(std::move(body));
    }

    const ThumbnailFetchSettings settings_;
    QNetworkAccessManager* manager_ = nullptr;
    QHash<QString, int> active_;
    QHash<QString, std::deque<std::shared_ptr<Transfer>>> waiting_;
    std::vector<std::shared_ptr<Transfer>> running_;
    bool stopping_ = false;
};

ThumbnailFetcher::ThumbnailFetcher(ThumbnailFetchSettings settings) : settings_(std::move(settings)) {}

ThumbnailFetcher::~ThumbnailFetcher() {
    stop();
}

void ThumbnailFetcher::fetch(const QUrl& url, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            if (!thread_) {
                thread_ = std::make_unique<QThread>();
                thread_->setObjectName(QStringLiteral("Thumbnail network"));
                worker_ = new Worker(settings_);
                worker_->moveToThread(thread_.get());
                thread_->start();
            }
            // Posted under the lock, so a stop can't slip in between.
            QMetaObject::invokeMethod(
                worker_,
                [worker = worker_, url, done = std::move(done)]() mutable { worker->enqueue(url, std::move(done)); },
                Qt::QueuedConnection);
            return;
        }
    }
    done(std::nullopt);
}

void ThumbnailFetcher::stop() {
    std::unique_ptr<QThread> thread;
    Worker* worker = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        thread = std::move(thread_);
        worker = worker_;
        worker_ = nullptr;
    }
    if (!thread) return;
    // Runs after every fetch posted before the stop.
    QMetaObject::invokeMethod(
        worker,
        [worker] {
            worker->abortAll();
            delete worker;
        },
        Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
}

}  // namespace quorvel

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

#include <deque>
#include <vector>

namespace quorvel {

namespace {

// Keeps nothing and gives nothing: the network layer adds stored cookies to a
// followed redirect whatever the request says, so the jar itself stays empty.
class NoCookieJar final : public QNetworkCookieJar {
public:
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// How much the network layer may buffer ahead of the size check.
constexpr qint64 kReadBufferBytes = 256 * 1024;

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
        const std::vector<std::shared_ptr<Transfer>> running = running_;
        for (const auto& transfer : running) {
            transfer->refused = true;
            transfer->reply->abort();
            finish(transfer);  // in case the abort did not finish it at once
        }
    }

private:
    struct Transfer {
        QUrl url;
        QString host;
        Done done;
        QNetworkReply* reply = nullptr;
        QTimer* deadline = nullptr;  // a child of the reply
        QByteArray body;
        int hops = 0;
        bool refused = false;
        bool finished = false;
    };

    QNetworkAccessManager* manager() {
        if (!manager_) {
            manager_ = new QNetworkAccessManager(this);
            manager_->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
            manager_->setCookieJar(new NoCookieJar);
            manager_->setAutoDeleteReplies(false);
            if (settings_.proxy) manager_->setProxy(*settings_.proxy);
        }
        return manager_;
    }

    void start(const std::shared_ptr<Transfer>& transfer) {
        ++active_[transfer->host];
        running_.push_back(transfer);

        QNetworkRequest request(transfer->url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        request.setMaximumRedirectsAllowed(settings_.maxRedirects);
        request.setTransferTimeout(int(settings_.idleTimeout.count()));
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        if (settings_.tls) request.setSslConfiguration(*settings_.tls);

        QNetworkReply* reply = manager()->get(request);
        transfer->reply = reply;
        reply->setReadBufferSize(kReadBufferBytes);

        Transfer* t = transfer.get();  // the reply's connections die with it, before the transfer
        const auto refuse = [t] {
            t->refused = true;
            t->reply->abort();
        };
        connect(reply, &QNetworkReply::redirected, reply, [this, t, refuse](const QUrl& target) {
            if (++t->hops > settings_.maxRedirects || !RemoteThumbnailPolicy::allowsRedirect(target)) {
                refuse();
                return;
            }
            t->body.clear();
            emit t->reply->redirectAllowed();
        });
        connect(reply, &QNetworkReply::readyRead, reply, [this, t, refuse] {
            t->body += t->reply->readAll();
            if (t->body.size() > settings_.maxBodyBytes) refuse();
        });
        transfer->deadline = new QTimer(reply);
        transfer->deadline->setSingleShot(true);
        connect(transfer->deadline, &QTimer::timeout, reply, refuse);
        transfer->deadline->start(settings_.totalTimeout);
        connect(reply, &QNetworkReply::finished, this, [this, transfer] { finish(transfer); });
    }

    static std::optional<QByteArray> acceptedBody(Transfer& t, qint64 maxBodyBytes) {
        QNetworkReply* reply = t.reply;
        if (t.refused || reply->error() != QNetworkReply::NoError) return std::nullopt;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid() || status.toInt() < 200 || status.toInt() > 299) return std::nullopt;
        if (!reply->rawHeader("Content-Type").startsWith("image/")) return std::nullopt;
        t.body += reply->readAll();
        if (t.body.size() > maxBodyBytes) return std::nullopt;
        return std::move(t.body);
    }

    // By value: the caller's copy may belong to a connection this cuts.
    void finish(std::shared_ptr<Transfer> transfer) {
        if (transfer->finished) return;
        transfer->finished = true;
        std::optional<QByteArray> body = acceptedBody(*transfer, settings_.maxBodyBytes);
        // Our connections hold the transfer by address; none may fire again.
        QNetworkReply* reply = transfer->reply;
        transfer->deadline->stop();
        transfer->deadline->disconnect();
        QObject::disconnect(reply, nullptr, reply, nullptr);
        reply->disconnect(this);
        reply->deleteLater();
        std::erase(running_, transfer);

        const QString& host = transfer->host;
        if (--active_[host] <= 0) active_.remove(host);
        auto queue = waiting_.find(host);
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

/*
 * Runs one HTTP GET or HEAD to its end on the calling thread by spinning a local event loop until
 * the reply finishes. send turns away stopped or invalid requests and hands the rest to exchange.
 * There the deadline, the size limit and the stop token share one way out: a lambda that records
 * the reason and aborts the reply, which ends the loop. Only then is the outcome sorted, in the
 * order stop, time-out, size, network error, missing status, answer.
 */
#include "HttpFetch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>

#include <memory>

namespace quorvel::HttpFetch {

namespace {

// An aborted reply reports the same Qt error whoever aborted it, so the cause is kept separately
// here.
enum class GiveUpReason { none, timedOut, tooLarge, stopped };

// The error Qt sets on a reply that arrived whole with this status.
QNetworkReply::NetworkError errorOfStatus(int status) {
    // exchange compares this with the reply's actual error. A 404 with ContentNotFoundError is an
    // answer; a 404 with RemoteHostClosedError lost its connection and is a failure.
    switch (status) {
        case 400:
        case 418:
            return QNetworkReply::ProtocolInvalidOperationError;
        case 401:
            return QNetworkReply::AuthenticationRequiredError;
        case 403:
            return QNetworkReply::ContentAccessDenied;
        case 404:
            return QNetworkReply::ContentNotFoundError;
        case 405:
            return QNetworkReply::ContentOperationNotPermittedError;
        case 407:
            return QNetworkReply::ProxyAuthenticationRequiredError;
        case 409:
            return QNetworkReply::ContentConflictError;
        case 410:
            return QNetworkReply::ContentGoneError;
        case 500:
            return QNetworkReply::InternalServerError;
        case 501:
            return QNetworkReply::OperationNotImplementedError;
        case 503:
            return QNetworkReply::ServiceUnavailableError;
        default:
            // 500 has its own case above, so 502 lands here, 429 on the next line, and 200 or 304
            // gives NoError.
            if (status > 500) return QNetworkReply::UnknownServerError;
            if (status >= 400) return QNetworkReply::UnknownContentError;
            return QNetworkReply::NoError;
    }
}

Result<Response, QString> exchange(const Request& request, std::stop_token stop) {
    using R = Result<Response, QString>;
    QNetworkAccessManager network;
    QNetworkRequest networkRequest(request.url);
    networkRequest.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Quorvel"));
    // Set after the user agent, so a request header of that name replaces the default.
    for (const auto& [name, value] : request.headers) networkRequest.setRawHeader(name, value);
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Qt restarts this time-out whenever bytes move, so a slow trickle could outlast it. The
    // deadline timer below bounds the whole exchange.
    networkRequest.setTransferTimeout(int(request.timeout.count()));
    if (request.sslConfiguration) networkRequest.setSslConfiguration(*request.sslConfiguration);

    // Any method other than exactly "HEAD" is sent as GET. The reply is declared after its manager
    // and so destroyed before it, which avoids a double deletion.
    std::unique_ptr<QNetworkReply> reply(request.method == "HEAD" ? network.head(networkRequest)
                                                                  : network.get(networkRequest));
    QEventLoop loop;
    GiveUpReason givenUp = GiveUpReason::none;
    // The first reason wins. abort makes the reply emit finished, which quits the loop.
    const auto giveUp = [&reply, &givenUp](GiveUpReason reason) {
        if (givenUp == GiveUpReason::none) givenUp = reason;
        reply->abort();
    };
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&giveUp, limit = request.maximumBytes](qint64 received, qint64) {
                         if (received > limit) giveUp(GiveUpReason::tooLarge);
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), [&giveUp] { giveUp(GiveUpReason::timedOut); });
    deadline.start(request.timeout);
    {
        // The block bounds the callback's life: its destructor waits for a callback running on
        // another thread, so no stop can reach the reply or giveUp through it afterwards.
        QNetworkReply* target = reply.get();
        // Runs on the stopping thread; the abort itself happens on this one.
        std::stop_callback onStop(stop, [target, &giveUp] {
            // Queued even when the stop came before registration and the callback runs at once on
            // this thread; the loop then delivers the call.
            QMetaObject::invokeMethod(
                target, [&giveUp] { giveUp(GiveUpReason::stopped); }, Qt::QueuedConnection);
        });
        // quit has no effect on a loop not yet running, so exec must not be entered for a reply
        // that has already finished.
        if (!reply->isFinished()) loop.exec();
    }
    deadline.stop();

    // The token is asked again because a stop can arrive just as the reply finishes; it then
    // outranks even a complete answer.
    if (givenUp == GiveUpReason::stopped || stop.stop_requested()) return R::cancelled();
    if (givenUp == GiveUpReason::timedOut)
        return R::failure(QStringLiteral("No answer within %1 ms.").arg(request.timeout.count()));
    if (givenUp == GiveUpReason::tooLarge)
        return R::failure(QStringLiteral("The answer is larger than %1 bytes.").arg(request.maximumBytes));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // An error status is an answer. Any other error is a failure even when a
    // status arrived: the transport's (connection, time-out, TLS, redirect loop,
    // proxy, a cut-off body) or a body that could not be decoded.
    if (reply->error() != QNetworkReply::NoError &&
        !(status.isValid() && reply->error() == errorOfStatus(status.toInt())))
        return R::failure(reply->errorString());
    // A valid address of another scheme, such as file:, can finish without error and still have no
    // HTTP status.
    if (!status.isValid()) return R::failure(QStringLiteral("No HTTP answer."));
    const QByteArray body = reply->readAll();
    // Measures the body actually held, so the limit does not depend on what the progress signal
    // last reported.
    if (body.size() > request.maximumBytes)
        return R::failure(QStringLiteral("The answer is larger than %1 bytes.").arg(request.maximumBytes));
    return Response{status.toInt(), body, reply->url()};
}

}  // namespace

Result<Response, QString> send(const Request& request, std::stop_token stop) {
    // Tested before the address, so a stopped request with an invalid address is cancelled, not
    // failed.
    if (stop.stop_requested()) return Result<Response, QString>::cancelled();
    if (!request.url.isValid()) return Result<Response, QString>::failure(QStringLiteral("Invalid address."));
    Result<Response, QString> result = exchange(request, stop);
    // The network objects hand some of their parts to deleteLater; a worker
    // thread has no loop running afterwards to delete them.
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}

}  // namespace quorvel::HttpFetch

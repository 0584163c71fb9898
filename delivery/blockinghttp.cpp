#include "delivery/blockinghttp.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace BlockingHttp {

namespace {

// A stated length over the limit ends the reply at once. A reply without one (chunked, or ended by
// the connection) is held to the limit as it arrives: Qt stops reading from the network while its
// buffer is full, so no more than the limit and what the sockets hold on the way is ever taken in,
// and the reply is aborted once the buffer holds more than the limit.
void abortWhenTooLong(QNetworkReply *reply)
{
    reply->setReadBufferSize(kMaxReplyBytes + 1);
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply] {
        if (reply->bytesAvailable() > kMaxReplyBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
}

// Only bytes going out count as progress (see the header); a GET reports none.
void abortWhenStalled(QNetworkReply *reply, int milliseconds)
{
    auto *stall = new QTimer(reply);
    stall->setSingleShot(true);
    stall->setInterval(milliseconds);
    QObject::connect(stall, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
    stall->start();
}

QNetworkReply *guarded(QNetworkReply *reply, int stallTimeoutMs)
{
    abortWhenStalled(reply, stallTimeoutMs);
    abortWhenTooLong(reply);
    return reply;
}

void refuseRedirects(QNetworkRequest &request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
}

} // namespace

QNetworkReply *get(QNetworkAccessManager *manager, QNetworkRequest request, int stallTimeoutMs)
{
    refuseRedirects(request);
    return guarded(manager->get(request), stallTimeoutMs);
}

QNetworkReply *post(QNetworkAccessManager *manager, QNetworkRequest request, const QByteArray &body,
                    int stallTimeoutMs)
{
    refuseRedirects(request);
    return guarded(manager->post(request, body), stallTimeoutMs);
}

void wait(QNetworkReply *reply)
{
    if (reply->isFinished())
        return;
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::AllEvents);
}

std::optional<QByteArray> acceptedBody(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError)
        return std::nullopt;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A fast server can deliver the whole answer before the checks while it arrives see it.
    if (status < 200 || status >= 300 || reply->bytesAvailable() > kMaxReplyBytes)
        return std::nullopt;
    const QByteArray body = reply->readAll();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding");
    const bool encoded = !encoding.isEmpty() && encoding != "identity";
    if (length.isValid() && !encoded && length.toLongLong() != body.size())
        return std::nullopt;
    return body;
}

} // namespace BlockingHttp

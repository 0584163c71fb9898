/*
 * Fetches a URL through the blocking helpers and stores the body as text once both transfer and
 * status have passed.
 */
#include "app/downloader.h"

#include "delivery/blockinghttp.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

#include <optional>

namespace {

// A server that accepts the connection and never answers must not hold up start-up.
constexpr int kTimeoutMs = 10 * 1000;

} // namespace

Downloader::Downloader(QObject *parent)
    : QObject(parent)
{
}

bool Downloader::get(const QString &url)
{
    auto *manager = new QNetworkAccessManager(this);
    QNetworkReply *reply = BlockingHttp::get(manager, QNetworkRequest(QUrl(url)), kTimeoutMs);
    BlockingHttp::wait(reply);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    std::optional<QByteArray> body = BlockingHttp::acceptedBody(reply);
    // Returns before m_text is touched, so text() keeps the last success. A reply without a status
    // reads as 0 and fails too.
    if (!body || status != 200)
        return false;
    // Cut as bytes, before decoding: `ab\0cd` becomes "ab".
    const qsizetype zero = body->indexOf('\0');
    if (zero >= 0)
        body->truncate(zero);
    m_text = QString::fromUtf8(*body);
    return true;
}

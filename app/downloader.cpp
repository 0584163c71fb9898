#include "app/downloader.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

// A server that accepts the connection and never answers must not hold up start-up.
constexpr int kTimeoutMs = 10 * 1000;

} // namespace

Downloader::Downloader(QObject *parent)
    : QObject(parent) {}

bool Downloader::get(const QString &url) {
    auto *manager = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = manager->get(request);

    QEventLoop loop;
    connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, reply, &QNetworkReply::abort);
    if (!reply->isFinished())
        loop.exec();

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200 || !reply->isReadable())
        return false;
    QByteArray body = reply->readAll();
    const qsizetype zero = body.indexOf('\0');
    if (zero >= 0)
        body.truncate(zero);
    m_text = QString::fromUtf8(body);
    return true;
}

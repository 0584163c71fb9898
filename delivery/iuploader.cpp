#include "delivery/iuploader.h"

#include "delivery/multipartrequest.h"
#include "delivery/notifier.h"

#include <QClipboard>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

int defaultStallTimeout()
{
    const int seconds = qEnvironmentVariableIntValue("GLIMRA_UPLOAD_STALL_SECONDS");
    return (seconds > 0 ? seconds : 30) * 1000;
}

QString failedText() { return QStringLiteral("Error: upload failed!"); }

// Without a time-out of its own a dead peer would keep the popup and the released hotkey waiting
// for ever; any byte moving either way counts as progress.
void abortWhenStalled(QNetworkReply *reply, QTimer *stall, int milliseconds)
{
    stall->setSingleShot(true);
    stall->setInterval(milliseconds);
    QObject::connect(stall, &QTimer::timeout, reply, &QNetworkReply::abort);
    const auto restart = [stall] {
        stall->start();
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, stall, restart);
    QObject::connect(reply, &QNetworkReply::finished, stall, &QTimer::stop);
    stall->start();
}

} // namespace

IUploader::IUploader()
    : m_stallTimeoutMs(defaultStallTimeout())
{
}

IUploader::~IUploader() = default;

bool IUploader::uploadFile(const QString &url, const QString &filePath)
{
    uploadFailed = true;
    auto *manager = new QNetworkAccessManager(this);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        showDeliveryMessage(failedText());
        return false;
    }
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        showDeliveryMessage(failedText());
        return false;
    }
    const QByteArray body = MultipartRequest::body(QFileInfo(filePath).fileName(), content);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", MultipartRequest::contentType());
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));

    // replyFinished must see the reply before the wait below ends.
    connect(manager, &QNetworkAccessManager::finished, this, &IUploader::replyFinished);
    QNetworkReply *reply = manager->post(request, body);

    QEventLoop loop;
    connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::uploadProgress, this, &IUploader::uploadProgress);

    QTimer stall;
    abortWhenStalled(reply, &stall, m_stallTimeoutMs);
    loop.exec(QEventLoop::AllEvents);
    return !uploadFailed;
}

void IUploader::replyFinished(QNetworkReply *reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        showDeliveryMessage(failedText());
    } else {
        QByteArray body = reply->readAll();
        const qsizetype end = body.indexOf('\0');
        if (end >= 0)
            body.truncate(end);
        const QString text = QString::fromUtf8(body);
        if (text == QLatin1String("error: no file transfered")) {
            showDeliveryMessage(failedText());
        } else {
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->setText(text, QClipboard::Clipboard);
            clipboard->setText(text, QClipboard::Selection);
            uploadFailed = false;
            showDeliveryMessage(QStringLiteral("Your link is copied to clipboard"));
        }
    }
    reply->manager()->deleteLater();
    reply->deleteLater();
}

void IUploader::uploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    // No nested event processing here: running events inside the reply's progress signal can
    // starve the network thread of the rest of the body (seen with Qt 6.4), and the wait in
    // uploadFile paints the popup anyway.
    showDeliveryProgress(progressText(bytesSent, bytesTotal));
}

QString IUploader::progressText(qint64 bytesSent, qint64 bytesTotal)
{
    if (bytesTotal <= 0)
        return QStringLiteral("Uploading...");
    const float percent = float(double(bytesSent) * 100.0 / double(bytesTotal));
    return QStringLiteral("Uploading: ") + QString::asprintf("%.1f", double(percent)) +
           QLatin1Char('%');
}

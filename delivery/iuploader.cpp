/*
 * Carries one image file to an upload server and turns the answer into a clipboard link.
 * uploadStaged writes the image to a temporary file and hands its path to uploadFile, which posts
 * it and blocks until the reply is in. During that wait replyFinished judges the answer and
 * reports back through uploadFailed, the flag from which uploadFile takes its result.
 */
#include "delivery/iuploader.h"

#include "delivery/blockinghttp.h"
#include "delivery/clipboardlink.h"
#include "delivery/imagesaver.h"
#include "delivery/multipartrequest.h"
#include "delivery/notifier.h"
#include "delivery/replylink.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <optional>

namespace {

int defaultStallTimeout()
{
    // An unset or non-numeric variable reads as 0, so it falls back to 30 and gives 30000 ms; "5"
    // gives 5000.
    const int seconds = qEnvironmentVariableIntValue("GLIMRA_UPLOAD_STALL_SECONDS");
    return (seconds > 0 ? seconds : 30) * 1000;
}

QString failedText() { return QStringLiteral("Error: upload failed!"); }

} // namespace

IUploader::IUploader()
    : m_stallTimeoutMs(defaultStallTimeout())
{
}

IUploader::~IUploader() = default;

bool IUploader::uploadFile(const QString &url, const QString &filePath)
{
    // Failure is assumed until replyFinished clears the flag, so an early return or a wait without
    // a usable answer counts as failed, even after an earlier success.
    uploadFailed = true;
    auto *manager = new QNetworkAccessManager(this);

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        showDeliveryMessage(failedText());
        return false;
    }
    const QByteArray content = file.readAll();
    // readAll cannot signal an error itself; without this check a partly read file would be posted
    // as if whole.
    if (file.error() != QFileDevice::NoError) {
        showDeliveryMessage(failedText());
        return false;
    }
    const QByteArray body = MultipartRequest::body(QFileInfo(filePath).fileName(), content);

    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    request.setRawHeader("Content-Type", MultipartRequest::contentType());
    // The length covers the form fields and boundaries too, not just the file.
    request.setRawHeader("Content-Length", QByteArray::number(body.size()));

    // replyFinished must see the reply before the wait below ends.
    connect(manager, &QNetworkAccessManager::finished, this, &IUploader::replyFinished);
    QNetworkReply *reply = BlockingHttp::post(manager, request, body, m_stallTimeoutMs);
    connect(reply, &QNetworkReply::uploadProgress, this, &IUploader::uploadProgress);
    BlockingHttp::wait(reply);
    return !uploadFailed;
}

bool IUploader::uploadStaged(const QPixmap &image, int quality, const QString &url)
{
    ImageSaver saver;
    saver.setQuality(quality);
    if (!saver.save(image)) {
        showDeliveryMessage(failedText());
        return false;
    }
    // The result is kept so that the staged file is removed after success and failure alike.
    const bool sent = uploadFile(url, saver.filePath());
    saver.remove();
    return sent;
}

void IUploader::replyFinished(QNetworkReply *reply)
{
    const std::optional<QByteArray> body = BlockingHttp::acceptedBody(reply);
    const QString text = body ? ReplyLink::fromBody(*body) : QString();
    // The server's refusal can arrive as an ordinary body. It is matched character for character,
    // so its spelling must stay as it is.
    if (text.isNull() || text == QLatin1String("error: no file transfered")) {
        showDeliveryMessage(failedText());
    } else {
        ClipboardLink::put(text);
        uploadFailed = false;
        showDeliveryMessage(QStringLiteral("Your link is copied to clipboard"));
    }
    // Deletion is deferred because this slot runs inside the manager's own finished signal.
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
    // Multiplying as double keeps large byte counts from overflowing; 425 of 1000 gives 42.5.
    const float percent = float(double(bytesSent) * 100.0 / double(bytesTotal));
    return QStringLiteral("Uploading: ") + QString::asprintf("%.1f", double(percent)) +
           QLatin1Char('%');
}

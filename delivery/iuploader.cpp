#include "delivery/iuploader.h"

#include "delivery/imagesaver.h"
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
#include <QStringDecoder>
#include <QTimer>

#include <optional>

namespace {

int defaultStallTimeout()
{
    const int seconds = qEnvironmentVariableIntValue("GLIMRA_UPLOAD_STALL_SECONDS");
    return (seconds > 0 ? seconds : 30) * 1000;
}

QString failedText() { return QStringLiteral("Error: upload failed!"); }

// A link is a short line of text; a longer answer is not a link and is not read into memory, let
// alone put on the clipboard.
constexpr qint64 kMaxReplyBytes = 64 * 1024;

void abortWhenTooLong(QNetworkReply *reply)
{
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
        if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes)
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received) {
        if (received > kMaxReplyBytes)
            reply->abort();
    });
}

// The answer's body when the server took the upload: 2xx and whole. A redirect is not followed
// (it would turn the upload into a GET of another page) and counts as a failure, as does a body cut
// short by a connection reset, which Qt 6.4 may report as a complete reply.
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

// The answer up to its first NUL as text, or a null string when it cannot be a link: bytes that
// are not UTF-8, or control characters other than line breaks and tabs.
QString linkText(QByteArray body)
{
    const qsizetype end = body.indexOf('\0');
    if (end >= 0)
        body.truncate(end);
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        return {};
    for (const QChar c : text) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7f;
        if (control && c != QLatin1Char('\n') && c != QLatin1Char('\r') && c != QLatin1Char('\t'))
            return {};
    }
    return text.isNull() ? QStringLiteral("") : text;
}

// Without a time-out of its own a dead peer would keep the popup and the released hotkey waiting
// for ever. Only bytes going out count as progress: once the image is sent, the whole answer must
// arrive within the limit, or a server dripping a byte now and then would hold it for ever.
void abortWhenStalled(QNetworkReply *reply, QTimer *stall, int milliseconds)
{
    stall->setSingleShot(true);
    stall->setInterval(milliseconds);
    QObject::connect(stall, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::uploadProgress, stall, qOverload<>(&QTimer::start));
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
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);

    // replyFinished must see the reply before the wait below ends.
    connect(manager, &QNetworkAccessManager::finished, this, &IUploader::replyFinished);
    QNetworkReply *reply = manager->post(request, body);

    QEventLoop loop;
    connect(manager, &QNetworkAccessManager::finished, &loop, &QEventLoop::quit);
    connect(reply, &QNetworkReply::uploadProgress, this, &IUploader::uploadProgress);

    QTimer stall;
    abortWhenStalled(reply, &stall, m_stallTimeoutMs);
    abortWhenTooLong(reply);
    loop.exec(QEventLoop::AllEvents);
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
    const bool sent = uploadFile(url, saver.filePath());
    saver.remove();
    return sent;
}

void IUploader::replyFinished(QNetworkReply *reply)
{
    const std::optional<QByteArray> body = acceptedBody(reply);
    const QString text = body ? linkText(*body) : QString();
    if (text.isNull() || text == QLatin1String("error: no file transfered")) {
        showDeliveryMessage(failedText());
    } else {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->setText(text, QClipboard::Clipboard);
        clipboard->setText(text, QClipboard::Selection);
        uploadFailed = false;
        showDeliveryMessage(QStringLiteral("Your link is copied to clipboard"));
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

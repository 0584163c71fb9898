#pragma once

#include <QObject>

class QNetworkReply;
class QPixmap;

// One delivery of one captured image. Uploaders report progress and outcome in the popup
// (globalNotifier) themselves; a successful network upload leaves the link on the clipboard.
class IUploader : public QObject {
    Q_OBJECT

public:
    IUploader();
    ~IUploader() override;

    virtual bool upload(const QPixmap &image) = 0;

    // Posts the file to url as a multipart form and waits (running events) for the answer. True
    // when the server answered with a link, which is then on both clipboards.
    bool uploadFile(const QString &url, const QString &filePath);

    // An upload that moves no byte for this long is given up (30 s unless the environment
    // variable GLIMRA_UPLOAD_STALL_SECONDS says otherwise).
    void setStallTimeout(int milliseconds) { m_stallTimeoutMs = milliseconds; }

    // "Uploading: 42.5%", or "Uploading..." when the total is unknown.
    static QString progressText(qint64 bytesSent, qint64 bytesTotal);

protected:
    // Stages the image in the private temporary folder (JPEG at quality when it has many colours),
    // posts it to url and deletes it again, whatever happened. False with "Error: upload failed!"
    // in the popup when it could not be staged or sent.
    bool uploadStaged(const QPixmap &image, int quality, const QString &url);

private Q_SLOTS:
    void replyFinished(QNetworkReply *reply);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    bool uploadFailed = true;
    int m_stallTimeoutMs;
};

#pragma once

#include <QObject>
#include <QString>

// One HTTP GET at a time, waited for in a local event loop; keeps the body of the last success.
class Downloader : public QObject {
    Q_OBJECT

public:
    explicit Downloader(QObject *parent);

    // True when the server answered 200 with a whole body of at most 64 KiB, which becomes text()
    // up to its first zero byte. Redirects are not followed; a reply that has not finished within
    // ten seconds counts as a failure.
    bool get(const QString &url);
    QString text() const { return m_text; }

private:
    QString m_text;
};

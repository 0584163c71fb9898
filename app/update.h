#pragma once

#include <QObject>
#include <QString>

// The start-up check for a newer version: fetches the version the service publishes and, when it
// differs from ours, offers to open the download page. All of it happens in the constructor.
class Update : public QObject {
    Q_OBJECT

public:
    explicit Update(QObject *parent);

    void offerUpgrade(const QString &version);

    static QString ownVersion();
    static QString versionFileUrl();
    static QString downloadPageUrl();
};

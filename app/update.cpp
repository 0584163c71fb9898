/*
 * The constructor downloads the version text and hands it straight to offerUpgrade(), whose modal
 * box holds the constructor until the user answers.
 */
#include "app/update.h"

#include "app/downloader.h"
#include "core/serviceurl.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

Update::Update(QObject *parent)
    : QObject(parent) {
    Downloader downloader(this);
    // A failed download ends the check without any message.
    if (downloader.get(versionFileUrl()))
        offerUpgrade(downloader.text());
}

QString Update::ownVersion() {
    return QStringLiteral(GLIMRA_VERSION); // the project version the build was made from
}

QString Update::versionFileUrl() {
    return serviceBaseUrl() + QStringLiteral("/glimra/version.txt");
}

QString Update::downloadPageUrl() {
    return serviceBaseUrl() + QStringLiteral("/glimra/");
}

void Update::offerUpgrade(const QString &version) {
    // Plain text equality, with no notion of higher or lower: a build of 2.1 would be offered a
    // published 2.0 too.
    if (version == ownVersion())
        return;
    QMessageBox box(QMessageBox::Information, QStringLiteral("Glimra 2"),
                    QStringLiteral("New version of glimra is availible: ") + version +
                        QStringLiteral(". Upgrade?"),
                    QMessageBox::Yes | QMessageBox::No);
    box.setTextFormat(Qt::PlainText); // the server's text is never markup
    if (box.exec() == QMessageBox::Yes)
        QDesktopServices::openUrl(QUrl(downloadPageUrl()));
}

#include "delivery/customserveruploader.h"

#include "app/settings.h"
#include "delivery/imagesaver.h"
#include "delivery/notifier.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

bool CustomServerUploader::upload(const QPixmap &image)
{
    Settings *settings = Settings::instance();
    ImageSaver saver;
    saver.setQuality(int(settings->customServerQuality()));
    if (!saver.save(image)) {
        showDeliveryMessage(QStringLiteral("Error: upload failed!"));
        return false;
    }
    // The setting is meant to end in a slash; nothing is added between the two.
    const bool sent =
        uploadFile(settings->customServerUrl() + QStringLiteral("put.php"), saver.filePath());
    if (sent)
        applyDirectLink();
    saver.remove();
    return sent;
}

void CustomServerUploader::applyDirectLink()
{
    Settings *settings = Settings::instance();
    if (!settings->customServerDirectLink())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString link = clipboard->text(QClipboard::Clipboard);
    if (link.isEmpty())
        return;
    const QString direct = toDirectLink(link, settings->customServerUrl());
    if (direct.isEmpty())
        return;
    clipboard->setText(direct, QClipboard::Clipboard);
    clipboard->setText(direct, QClipboard::Selection);
}

QString CustomServerUploader::toDirectLink(const QString &link, const QString &serverUrl)
{
    // \z rather than $: a name followed by a line break is no direct link.
    static const QRegularExpression pattern(
        QStringLiteral("/pp([0-9]{1})([0-9]{2})([0-9]{2})([0-9]{2})([0-9a-z]{6})\\z"));
    const QRegularExpressionMatch match = pattern.match(link);
    if (!match.hasMatch())
        return {};
    const QString extension =
        match.captured(1) == QLatin1String("1") ? QStringLiteral(".jpg") : QStringLiteral(".png");
    return serverUrl + QStringLiteral("upload/20") + match.captured(4) + QLatin1Char('_') +
           match.captured(3) + QLatin1Char('_') + match.captured(2) + QLatin1Char('/') +
           match.captured(5) + extension;
}

/*
 * Sends a capture through the inherited staged upload and, when the setting asks for it, swaps the
 * resulting link for a direct one. The two steps meet at the clipboard: the second reads the link
 * back from there and puts its own in its place. A link that does not fit the expected pattern
 * stays as it is.
 */
#include "delivery/customserveruploader.h"

#include "core/settings.h"
#include "delivery/clipboardlink.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>

bool CustomServerUploader::upload(const QPixmap &image)
{
    Settings *settings = Settings::instance();
    // The setting is meant to end in a slash; nothing is added between the two.
    const bool sent = uploadStaged(image, int(settings->customServerQuality()),
                                   settings->customServerUrl() + QStringLiteral("put.php"));
    // After a failed upload the clipboard may still hold something unrelated, which must not be
    // rewritten.
    if (sent)
        applyDirectLink();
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
    ClipboardLink::put(direct);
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
    // The link has day, month, year and the path the reverse: /pp1050324ab12cd becomes
    // upload/2024_03_05/ab12cd.jpg.
    return serverUrl + QStringLiteral("upload/20") + match.captured(4) + QLatin1Char('_') +
           match.captured(3) + QLatin1Char('_') + match.captured(2) + QLatin1Char('/') +
           match.captured(5) + extension;
}

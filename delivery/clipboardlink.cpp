#include "delivery/clipboardlink.h"

#include "platform/desktopshell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

namespace {

const QString kText = QStringLiteral("text/plain");
const QString kImage = QStringLiteral("image/png");

// Offers the text and the image that were on a clipboard, until the link is known; then the link
// as text, and nothing else.
class PendingLink : public QMimeData {
public:
    explicit PendingLink(const QMimeData *before)
    {
        // Read now: the program that offered them may be gone by the time of a paste.
        if (before && before->hasFormat(kImage))
            setData(kImage, before->data(kImage));
        setText(before ? before->text() : QString());
    }

    void setLink(const QString &link) { m_link = link; }

protected:
    QVariant retrieveData(const QString &type, QMetaType metaType) const override
    {
        if (m_link.isNull())
            return QMimeData::retrieveData(type, metaType);
        return type.startsWith(kText) ? QVariant(m_link.toUtf8()) : QVariant();
    }

private:
    QString m_link;
};

QPointer<PendingLink> &pending(QClipboard::Mode mode)
{
    static QPointer<PendingLink> clipboard;
    static QPointer<PendingLink> selection;
    return mode == QClipboard::Selection ? selection : clipboard;
}

QList<QClipboard::Mode> modes()
{
    if (QGuiApplication::clipboard()->supportsSelection())
        return {QClipboard::Clipboard, QClipboard::Selection};
    return {QClipboard::Clipboard};
}

} // namespace

namespace ClipboardLink {

void promise()
{
    if (!DesktopShell::clipboardNeedsFocus())
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : modes()) {
        auto *link = new PendingLink(clipboard->mimeData(mode));
        clipboard->setMimeData(link, mode); // owns it from here
        pending(mode) = link;
    }
}

void put(const QString &link)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    for (const QClipboard::Mode mode : modes()) {
        PendingLink *claim = pending(mode);
        if (claim && clipboard->mimeData(mode) == claim)
            claim->setLink(link);
        else
            clipboard->setText(link, mode);
    }
}

} // namespace ClipboardLink

#include "delivery/notifier.h"

#include "core/trace.h"
#include "delivery/notifierplacement.h"
#include "platform/desktopnotice.h"
#include "platform/desktopshell.h"
#include "platform/workarea.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTimer>

NotifierHandle globalNotifier;

void showDeliveryMessage(const QString &text)
{
    if (globalNotifier)
        globalNotifier->setMessage(text);
}

void showDeliveryProgress(const QString &text)
{
    if (globalNotifier)
        globalNotifier->setText(text);
}

namespace {

const QString kTitle = QStringLiteral("Glimra");

} // namespace

Notifier::Notifier(QWidget *parent)
    : QDialog(parent)
    , m_closeTimer(new QTimer(this))
{
    m_closeTimer->setSingleShot(true);
    connect(m_closeTimer, &QTimer::timeout, this, &Notifier::exit);
    if (DesktopShell::popupTakesFocus())
        m_notice = DesktopNotice::create(kTitle, QStringLiteral(GLIMRA_APP_ID));
    // A click on the notification hides the popup, as one on the window does; the window itself
    // is never shown where the notification speaks for it.
    if (m_notice)
        connect(m_notice.get(), &DesktopNotice::clicked, this, &Notifier::exit);
    else
        buildWindow();
    hide();
}

void Notifier::buildWindow()
{
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowSystemMenuHint |
                   Qt::WindowStaysOnTopHint);
    // A status popup must not take the keyboard from whatever the user is doing.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(kTitle);

    const QPoint position =
        notifierPosition(WorkArea::primaryWorkArea(), WorkArea::primaryScreen());
    setGeometry(position.x(), position.y(), 200, 50);
    DesktopShell::placePopup(this, position);
    setStyleSheet(QStringLiteral("background-color: white;"));

    titleLabel = new QLabel(kTitle, this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setMinimumSize(200, 20);
    titleLabel->setStyleSheet(QStringLiteral("background-color : #006699; color : #ffffff; "
                                             "padding-left: 10px; font-weight: bold;"));
    titleLabel->show();

    bottomBand = new QLabel(this);
    bottomBand->setObjectName(QStringLiteral("bottomBand"));
    bottomBand->setGeometry(0, 45, 200, 5);
    bottomBand->setStyleSheet(QStringLiteral("background-color : #006699;"));
    bottomBand->show();

    messageLabel = new QLabel(this);
    messageLabel->setObjectName(QStringLiteral("messageLabel"));
    messageLabel->setGeometry(10, 25, 200, 15);
    // Paths and server replies are shown as they are, never as markup.
    messageLabel->setTextFormat(Qt::PlainText);
    messageLabel->show();
}

Notifier::~Notifier() { globalNotifier.forget(this); }

// The text comes after the show: the notice goes up with the first text said while shown.
void Notifier::setVisible(bool visible)
{
    if (!m_notice) {
        QDialog::setVisible(visible);
        return;
    }
    m_noticeShown = visible;
    if (!visible)
        m_notice->close();
}

void Notifier::setMessage(const QString &text)
{
    setText(text);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void Notifier::setText(const QString &text)
{
    // A delivery that is still reporting must not vanish under an earlier cycle's close.
    m_closeTimer->stop();
    m_message = text;
    if (messageLabel)
        messageLabel->setText(text);
    if (m_noticeShown)
        m_notice->show(kTitle, text);
    tracePopup(text);
}

QString Notifier::message() const { return m_message; }

void Notifier::closeDelayed() { m_closeTimer->start(delay); }

void Notifier::mousePressEvent(QMouseEvent *) { hide(); }

void Notifier::exit() { hide(); }

#include "app/mainform.h"

#include "app/capturecommand.h"
#include "app/trayicon.h"
#include "app/update.h"
#include "capture/overlay/captureform.h"
#include "core/settings.h"
#include "core/trace.h"
#include "delivery/clipboardlink.h"
#include "delivery/createuploader.h"
#include "delivery/iuploader.h"
#include "delivery/notifier.h"
#include "platform/idlememory.h"
#include "platform/instancechannel.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>

#include <memory>

MainForm::MainForm(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    Settings::create(this);
    globalNotifier.createOnFirstUse(this);
    if (!globalTrayIcon)
        globalTrayIcon = new TrayIcon(this);
    connect(globalTrayIcon, &TrayIcon::OptionFormStart, this, &MainForm::UnregisterHotkey,
            Qt::DirectConnection);
    connect(globalTrayIcon, &TrayIcon::OptionFormEnd, this, &MainForm::RegisterHotkey,
            Qt::DirectConnection);
    m_overlayRelease.setSingleShot(true);
    m_overlayRelease.setInterval(IdleMemory::keepMs());
    connect(&m_overlayRelease, &QTimer::timeout, this, [this] {
        m_overlay.reset();
        IdleMemory::giveBack();
    });
    SetHotKeyHintHandler([form = QPointer<MainForm>(this)](HotkeyHint hint) {
        if (form)
            form->tellHotkeyHint(hint);
    });
    RegisterHotkey(); // winId() creates the hidden native window the hotkey belongs to
    m_commands = CaptureCommand::listen(this);
    connect(m_commands, &InstanceChannel::requested, this, [this](const QByteArray &request) {
        if (CaptureCommand::isCaptureRequest(request))
            QMetaObject::invokeMethod(this, &MainForm::captureOnRequest, Qt::QueuedConnection);
    });
    if (Settings::instance()->checkUpdates())
        delete new Update(this); // the whole check runs in the constructor
}

MainForm::~MainForm() = default;

bool MainForm::winEvent(MSG *message, long *)
{
    if (message->message != WM_HOTKEY || message->wParam != 0)
        return false;
    traceStage("hotkey");
    runCaptureCycle();
    return true;
}

void MainForm::captureOnRequest()
{
    if (!m_hotkeyArmed)
        return;
    MSG message;
    message.hwnd = winId();
    message.message = WM_HOTKEY;
    message.wParam = 0;
    long result = 0;
    winEvent(&message, &result);
}

void MainForm::runCaptureCycle()
{
    UnregisterHotkey();
    Settings::instance()->reload();
    CaptureForm *form = overlay();
    if (!form->grabFailure().isEmpty()) {
        reportGrabFailure(form->grabFailure());
        return;
    }
    // The last capture's popup, if still there, would lie over the overlay.
    globalNotifier->hide();
    form->exec();
    const bool accepted = form->sendAccepted;
    const bool copied = form->copyAccepted;
    const QPixmap image = form->resultPixmap;
    form->clear();
    m_overlayRelease.start();
    if (copied)
        reportCopied();
    else if (accepted && confirmSend())
        deliver(image);
    RegisterHotkey();
}

// The overlay window is kept between captures: a new full-screen window costs a new window buffer
// in this process and in the X server, most of the time before the first frame shows. A while
// without a capture (IdleMemory::keepMs()) gives that memory back.
CaptureForm *MainForm::overlay()
{
    m_overlayRelease.stop();
    if (m_overlay)
        m_overlay->restart();
    else
        createOverlay();
    return m_overlay.get();
}

void MainForm::createOverlay()
{
    m_overlay = std::make_unique<CaptureForm>(nullptr);
    // The link comes after the overlay has gone, and with it the keyboard focus.
    connect(m_overlay.get(), &CaptureForm::sending, this, [] {
        if (uploaderGivesLink(Settings::instance()->defaultUploader()))
            ClipboardLink::promise();
    });
}

// Nothing to show: the popup says why, and the hotkey is armed for another try.
void MainForm::reportGrabFailure(const QString &reason)
{
    m_overlay->clear();
    m_overlayRelease.start();
    globalNotifier->show();
    globalNotifier->setMessage(reason);
    globalNotifier->closeDelayed();
    RegisterHotkey();
}

namespace {

QString hintText(HotkeyHint hint)
{
    switch (hint) {
    case HotkeyHint::None:
        break;
    case HotkeyHint::SystemSettings:
        return QStringLiteral("Set the key in System Settings");
    case HotkeyHint::DesktopSettings:
        return QStringLiteral("Set the key in desktop settings");
    case HotkeyHint::BindCommand:
        // Where the desktop keeps the keys to itself, a key bound to the command does the work.
        return QStringLiteral("Bind a key to glimra --capture");
    }
    return {};
}

} // namespace

// Each hint is said once, not at every start; a bound key forgets it, so that losing the key
// brings it back.
void MainForm::tellHotkeyHint(HotkeyHint hint)
{
    Settings *settings = Settings::instance();
    const QString text = hintText(hint);
    if (text == settings->hotkeyHint())
        return;
    settings->setHotkeyHint(text);
    Notifier *popup = globalNotifier;
    if (text.isEmpty() || !popup)
        return;
    popup->show();
    popup->setText(text);
    popup->closeDelayed();
}

bool MainForm::confirmSend()
{
    if (!Settings::instance()->askBeforeSend())
        return true;
    QMessageBox question(QMessageBox::Question, QStringLiteral("Glimra 2"),
                         QStringLiteral("Are you really want to upload yout screenshot?"),
                         QMessageBox::Yes | QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void MainForm::deliver(const QPixmap &image)
{
    globalNotifier->show();
    globalNotifier->setMessage(QStringLiteral("Preparing..."));
    std::unique_ptr<IUploader> uploader(createUploader(Settings::instance()->defaultUploader()));
    traceStage("deliver");
    uploader->upload(image);
    traceStage("delivered");
    uploader.reset();
    globalNotifier->closeDelayed();
}

void MainForm::reportCopied()
{
    globalNotifier->show();
    globalNotifier->setMessage(QStringLiteral("Image copied to the clipboard"));
    globalNotifier->closeDelayed();
}

void MainForm::Exit()
{
    delete globalTrayIcon; // takes the icon out of the notification area
    UnregisterHotkey();
    QCoreApplication::exit(0);
}

void MainForm::UnregisterHotkey()
{
    m_hotkeyArmed = false;
    UnregisterHotKey(winId(), 0);
}

void MainForm::RegisterHotkey()
{
    m_hotkeyArmed = true;
    Settings *settings = Settings::instance();
    RegisterHotKey(winId(), 0, unsigned(settings->hotkeyMod()), unsigned(settings->hotkey()));
}

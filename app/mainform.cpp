#include "app/mainform.h"

#include "app/settings.h"
#include "app/trace.h"
#include "app/trayicon.h"
#include "app/update.h"
#include "capture/captureform.h"
#include "delivery/createuploader.h"
#include "delivery/iuploader.h"
#include "delivery/notifier.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPixmap>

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
    RegisterHotkey(); // winId() creates the hidden native window the hotkey belongs to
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

void MainForm::runCaptureCycle()
{
    UnregisterHotkey();
    Settings::instance()->reload();
    CaptureForm form(nullptr);
    form.exec();
    // The form lives until the end: the uploader reads its composed image.
    if (form.sendAccepted && confirmSend())
        deliver(form.resultPixmap);
    RegisterHotkey();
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
    uploader->upload(image);
    uploader.reset();
    globalNotifier->closeDelayed();
}

void MainForm::Exit()
{
    delete globalTrayIcon; // takes the icon out of the notification area
    UnregisterHotkey();
    QCoreApplication::exit(0);
}

void MainForm::UnregisterHotkey() { UnregisterHotKey(winId(), 0); }

void MainForm::RegisterHotkey()
{
    Settings *settings = Settings::instance();
    RegisterHotKey(winId(), 0, unsigned(settings->hotkeyMod()), unsigned(settings->hotkey()));
}

#include "app/mainform.h"

#include "app/settings.h"
#include "app/trayicon.h"
#include "app/update.h"

#include <QCoreApplication>

MainForm::MainForm(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    Settings::create(this);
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
    runCaptureCycle();
    return true;
}

void MainForm::runCaptureCycle()
{
    UnregisterHotkey();
    RegisterHotkey();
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

#include "app/mainform.h"

#include "app/settings.h"
#include "app/trace.h"

#include <QCoreApplication>

MainForm::MainForm(QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint)
{
    Settings::create(this);
    RegisterHotkey(); // winId() creates the hidden native window the hotkey belongs to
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
    RegisterHotkey();
}

void MainForm::Exit()
{
    UnregisterHotkey();
    QCoreApplication::exit(0);
}

void MainForm::UnregisterHotkey() { UnregisterHotKey(winId(), 0); }

void MainForm::RegisterHotkey()
{
    Settings *settings = Settings::instance();
    RegisterHotKey(winId(), 0, unsigned(settings->hotkeyMod()), unsigned(settings->hotkey()));
}

#include "app/trayicon.h"

#include "app/icoiconengine.h"
#include "app/mainform.h"
#include "options/optionsform.h"
#include "platform/desktopshell.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

TrayIcon *globalTrayIcon = nullptr;

TrayIcon::TrayIcon(QObject *parent)
    : QObject(parent)
    , mainForm(qobject_cast<MainForm *>(parent))
{
    optionsAction = new QAction(QStringLiteral("Options"), this);
    connect(optionsAction, &QAction::triggered, this, &TrayIcon::MenuShowOptionsForm);
    exitAction = new QAction(QStringLiteral("Exit"), this);
    connect(exitAction, &QAction::triggered, this, &TrayIcon::MenuExit);

    trayIcon = new QSystemTrayIcon(this);
    trayIconMenu = new QMenu(mainForm);
    trayIconMenu->addAction(optionsAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(exitAction);
    optionsAction->setParent(trayIconMenu);
    exitAction->setParent(trayIconMenu);
    trayIcon->setIcon(QIcon(new IcoIconEngine(QStringLiteral(":/glimra2/main_icon"))));
    trayIcon->setVisible(true);
    connect(trayIcon, &QSystemTrayIcon::activated, this, &TrayIcon::iconActivated);
    trayIcon->setContextMenu(trayIconMenu);
}

TrayIcon::~TrayIcon()
{
    // Where the tray is the desktop's StatusNotifierItem (Wayland, D-Bus), Qt builds the menu a
    // platform twin whose items it frees only as actions leave the menu, never with the menu.
    trayIconMenu->clear();
    trayIcon->setVisible(false);
    if (globalTrayIcon == this)
        globalTrayIcon = nullptr;
}

void TrayIcon::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    const bool capture = reason == QSystemTrayIcon::DoubleClick ||
                         (reason == QSystemTrayIcon::Trigger && DesktopShell::trayActivatesOnce());
    if (!capture)
        return;
    // The cycle runs from the event loop rather than inside the tray's click handling, which
    // must not find its icon gone if the user chooses Exit during the capture.
    QMetaObject::invokeMethod(mainForm, &MainForm::runCaptureCycle, Qt::QueuedConnection);
}

void TrayIcon::MenuShowOptionsForm()
{
    QPointer<TrayIcon> self(this);
    Q_EMIT OptionFormStart();
    {
        OptionsForm form;
        form.exec();
    }
    if (self) // Exit may have been chosen while the dialog was open
        Q_EMIT OptionFormEnd();
}

void TrayIcon::MenuExit() { mainForm->Exit(); }

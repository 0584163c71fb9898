#pragma once

#include <QObject>
#include <QSystemTrayIcon>

class MainForm;
class QAction;
class QMenu;

// The program's icon in the notification area: a double-click captures, the menu offers the
// options dialog and Exit. The options dialog is bracketed by OptionFormStart() and
// OptionFormEnd(), so the main window can release its hotkey while the dialog records a new one.
class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(QObject *parent);
    ~TrayIcon() override;

Q_SIGNALS:
    void OptionFormStart();
    void OptionFormEnd();

private Q_SLOTS:
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void MenuShowOptionsForm();
    void MenuExit();

private:
    MainForm *mainForm;
    QSystemTrayIcon *trayIcon;
    QMenu *trayIconMenu;
    QAction *optionsAction;
    QAction *exitAction;
};

// The one tray icon, created by the main window; null before that and after Exit.
extern TrayIcon *globalTrayIcon;

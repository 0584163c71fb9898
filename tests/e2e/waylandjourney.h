#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

// The built program in the test's sway session, driven as a user drives it there: keys through a
// virtual keyboard (wtype), drags through a virtual pointer, the tray through its
// StatusNotifierItem; results read back from sway's tree, the clipboards (wl-paste) and files.
namespace WaylandJourney {

// The seat's virtual keyboard and pointer, kept for as long as the object lives: the seat has no
// keyboard of its own, and keys of a short-lived one get lost.
class Input {
public:
    Input();
    ~Input();
    bool isReady() const { return m_ready; }
    // Presses and releases keys (xkb names, "ctrl+shift+Print" for a combination).
    bool key(const QString &keys);
    // Drags with the left button from one inclusive corner of selection to the other.
    bool drag(const QRect &selection);
    // Moves the pointer and clicks the left button there.
    bool click(const QPoint &position);
    // Moves the pointer there.
    bool move(const QPoint &position);

private:
    bool pointer(const QByteArray &command);

    QProcess m_keyboard;
    QProcess m_pointer;
    bool m_ready = false;
};

// The program in the session, with its own temporary and runtime folders; stopped when destroyed.
class Program {
public:
    // Expected: an icon in the bar's tray. None: no tray, and the program says at start that it
    // has no hotkey. Silent: no tray, and nothing said (a portal holds the hotkey).
    enum class Tray { Expected, None, Silent };
    explicit Program(const QList<QPair<QString, QString>> &environment = {},
                     Tray tray = Tray::Expected);
    ~Program();
    // True once the program's icon is in the bar's tray (with Tray::None: once it runs), and its
    // word at start that no hotkey can be had is gone.
    bool isReady() const { return m_ready; }
    qint64 pid() const { return m_process.processId(); }
    QString runtimeDirectory() const;

    // Activates the tray icon as a click on it in the bar does.
    bool activateTray();
    // Waits until the overlay covers the output (shown) or is gone (!shown).
    bool waitForOverlay(bool shown);
    // Waits until no popup of the program is on screen.
    bool waitForPopupGone();
    // The popup's window as sway's tree describes it; empty when it is not on screen.
    QJsonObject popupWindow() const;
    // The rectangle of the program's full-screen window on each output that has one, by output.
    QMap<QString, QRect> fullScreenWindows() const;

private:
    QJsonObject window(bool fullScreen, const QString &title = QString()) const;
    bool hasWindow(bool fullScreen, const QString &title = QString()) const
    {
        return !window(fullScreen, title).isEmpty();
    }

    QTemporaryDir m_tmp;
    QProcess m_process;
    QString m_trayItem;
    bool m_ready = false;
};

// The text of a selection ("clipboard" or "primary") as another client pastes it; empty when
// nothing is offered.
QString pasted(const QString &selection);

} // namespace WaylandJourney

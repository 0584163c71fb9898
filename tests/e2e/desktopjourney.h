#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// The built program in a private headless KDE Plasma or GNOME session (scripts/lib/
// desktop-session.py: the real compositor and the desktop's own portal backend), driven as a user
// drives it there: keys and the pointer through KWin's fake input or Mutter's remote desktop
// interface; what is on screen read back through the desktop's own Screenshot portal.
namespace DesktopJourney {

enum class Desktop { Kde, Gnome };

// The session of this test executable: started before the application object, it points this
// process's environment at the session, and ends with the process.
namespace Session {
// Starts the desktop that GLIMRA_DESKTOP names ("kde" or "gnome") on outputs of that size side by
// side; false, with the reason and the end of the session's log, when it does not come up within
// its time.
bool start(const QSize &size, int outputs = 1);
void stop();
Desktop desktop();
QString name();
// The session's home, where the portal backends save their pictures.
QString home();
// On GNOME, answers the desktop's question "Allow Applications to Take Screenshots?" for every
// program with yes ahead of time, as the user's first answer would; false if it could not.
bool allowScreenshots();
// Forgets that answer: the next portal screenshot asks again.
bool forgetScreenshotAnswer();
// Opens or closes GNOME's Activities overview, and waits until GNOME Shell says it is so.
bool setOverview(bool open);
// The desktop as the desktop's own Screenshot portal shows it; null when it gave nothing.
QImage screenshot();
// The pictures that the portal backend left in its folders.
QStringList portalFiles();
// Whether the desktop's portals offer GlobalShortcuts (GNOME 48 and later, KDE Plasma).
bool hasShortcutPortal();
// The bus name of the desktop's portal backend.
QString portalBackend();
// The process that owns the name on the session bus; 0 when none does.
qint64 ownerPid(const QString &name);
// Whether the session bus may start the service of that name when it is called (as it starts
// the portal backend); false makes every start fail, as where the service is not installed.
bool setStartable(const QString &name, bool startable);
} // namespace Session

// Keys and the pointer of the session's seat, kept while the object lives.
class Input {
public:
    Input();
    ~Input();
    bool isReady() const { return m_ready; }
    // Presses and releases keys ("Return", "Escape", "ctrl+c").
    bool key(const QString &keys);
    // Drags with the left button from one inclusive corner of selection to the other.
    bool drag(const QRect &selection);
    // Puts the pointer at a point of the desktop.
    bool move(const QPoint &point);

private:
    bool keyEvent(const QString &name, bool pressed);
    bool button(bool pressed);
    bool kde(const QByteArray &command);
    bool gnome(const QString &method, const QVariantList &arguments);
    bool recordOutputs();

    QProcess m_kde;
    QString m_gnomeSession;
    QStringList m_gnomeStreams; // one for each output, from left to right
    bool m_ready = false;
};

// The program, started by `glimra --capture` as a desktop's key binding starts it, with its own
// temporary and runtime folders; stopped when destroyed.
class Program {
public:
    // executable: another copy of the program (with its module beside it) in place of the build's;
    // arguments: other than --capture (none: it starts and waits).
    explicit Program(const QList<QPair<QString, QString>> &environment = {},
                     const QString &executable = QString(),
                     const QStringList &arguments = {QStringLiteral("--capture")});
    ~Program();
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    // Runs `glimra --capture` again: the running copy captures.
    bool capture();
    // Waits until the overlay has been shown count times since the start: its grab is done then.
    bool waitForShown(int count, int timeoutMs = 20000);
    // Waits until the program has said text on standard error.
    bool waitForError(const QByteArray &text, int timeoutMs = 20000);
    // Waits until the program has said that the popup shows text ("popup: TEXT").
    bool waitForPopup(const QString &text, int timeoutMs = 20000);
    // Waits until the program has ended by itself; its exit code then, or -1 (still running,
    // or ended by a signal).
    int waitForEnd(int timeoutMs);
    QString runtimeDirectory() const;
    // True when no upload is left staged in the program's temporary folder.
    bool nothingStaged() const;

private:
    QTemporaryDir m_tmp;
    QProcess m_process;
    QString m_executable;
    // Reads what the program said so far: counts the overlay's marks, keeps the rest.
    void readErrors();

    int m_shown = 0;
    QByteArray m_errors;
};

// Noise of 8 colours (the captures stay PNG) in which any misplaced pixel shows.
QImage noise(const QSize &size, quint32 seed);

// Whether the overlay covers the whole screen: every probe darker than the same point of the
// desktop without it.
bool overlayCovers(const QImage &screen, const QImage &desktop);
// Waits until the screen shows the overlay over the whole of desktop (shown) or shows desktop
// itself again (!shown).
bool waitForOverlay(bool shown, const QImage &desktop);

} // namespace DesktopJourney

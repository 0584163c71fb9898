#pragma once

#include <QByteArray>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QColor;
class QWidget;

// The built program driven as a user drives it: hotkey, drag and Return through XTest, results
// read back from the X server (clipboards, the popup's pixels) and from files.
namespace Journey {

// A full-screen picture with a flat left half and a photo-like right half, shown by this process
// so that captures have known pixels; it never takes the keyboard.
QWidget *showBackdrop(QImage *picture);

// A window of one colour, framed by the window manager and raised above those shown before it;
// null when the manager did not frame or activate it.
std::unique_ptr<QWidget> showWindow(const QRect &geometry, const QColor &colour);

// The whole X screen as it is now, after a moment for the last changes to land.
QImage screenNow();

// The program, started with a private temporary directory and runtime folder and the extra
// environment given; stopped when destroyed.
class Program {
public:
    explicit Program(const QList<QPair<QString, QString>> &environment = {},
                     const QStringList &arguments = {});
    ~Program();
    bool isReady() const { return m_ready; }
    // The folder where uploads are staged (inside the private temporary directory).
    QString stagingDirectory() const;
    // True when no staged file is left.
    bool nothingStaged() const;
    // Hotkey, wait for the overlay; false when it does not appear.
    bool startCapture();
    // True once the program shows its overlay, within timeoutMs.
    bool waitForOverlay(int timeoutMs = 10000);
    // The private runtime folder (XDG_RUNTIME_DIR) the program was given.
    QString runtimeDirectory() const;
    // Runs another start of the program with this one's environment and the arguments; its exit
    // code, or -1 when it did not end within timeoutMs (it is killed then).
    int runAnother(const QStringList &arguments, int timeoutMs = 10000) const;
    // Drags the selection from one inclusive corner to the other.
    bool select(const QRect &selection);
    // select() and Return.
    bool selectAndSend(const QRect &selection);
    // A whole capture: startCapture(), selectAndSend() and waitForOverlayGone().
    bool capture(const QRect &selection);
    bool cancel();
    // True when the program shows no overlay within timeoutMs.
    bool waitForOverlayGone(int timeoutMs = 10000);
    // True while the program shows its 200 x 50 popup.
    bool popupVisible() const;
    qint64 pid() const { return m_process.processId(); }
    // True when the program ended by itself within timeoutMs; exitCode receives its exit code, or
    // -1 when it was killed by a signal.
    bool waitForExit(int timeoutMs, int *exitCode);

private:
    QString visibleWindowOfSize(const QSize &size) const;
    QString overlayWindow() const;

    QTemporaryDir m_tmp;
    QProcess m_process;
    bool m_ready = false;
};

// Writes the settings file of the current (private) home: CheckUpdates off, no drawing menu, and
// the given lines.
void writeSettings(const QByteArray &lines);

// Text of a selection ("clipboard" or "primary"), read with xclip.
QString clipboardText(const QString &selection);
// The clipboard's image as PNG, read with xclip; null when there is none.
QImage clipboardImage();
// Keys one after another through xdotool, each given time to take effect.
bool pressKeys(const QString &names);
// Makes this process own both selections with text.
void setClipboards(const QString &text);

// True once the program's popup shows text (compared pixel for pixel with a popup rendered here),
// within timeoutMs.
bool waitForPopup(const QString &text, int timeoutMs = 5000);

// Mean absolute difference per channel of two images of the same size; -1 when sizes differ.
double meanDifference(const QImage &a, const QImage &b);

} // namespace Journey

#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QMouseEvent>
#include <QProcess>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>
#include <vector>

namespace TestSupport {

// Points HOME and the XDG folders at a fresh temporary directory for the lifetime of the object and
// puts the previous values back afterwards.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return m_dir.path(); }
    QString settingsFile() const;
    // Replaces the settings file with a [General] section holding the given lines.
    bool writeSettings(const QByteArray &lines) const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// The reference upload server of server/, copied to a temporary web root and run by PHP's built-in
// server on a free port of 127.0.0.1 in test mode: setReply() can make it fail, requests() reads
// what it received.
class PhpServer {
public:
    PhpServer();
    ~PhpServer();
    // (Re)starts the server on its port; true once it accepts connections.
    bool start();
    void stop();
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // http://127.0.0.1:port, without a trailing slash.
    QString baseUrl() const;
    // Empty for normal service; "status500", "hang", "close" (the server dies mid-request), or
    // "body\n" followed by the exact reply text.
    void setReply(const QByteArray &reply);
    // One object per upload that put.php handled: content_type, content_length, fields, file_name,
    // file_type, file_size, stored (folder/name.ext under upload/), sha1, link.
    QList<QJsonObject> requests() const;
    void clearRequests();
    // The path of a stored upload as named by requests().
    QString storedFile(const QString &stored) const;

private:
    QTemporaryDir m_root;
    QProcess m_process;
    quint16 m_port = 0;
};

// GET of url on this process's event loop: the body, or an empty array on any error.
QByteArray httpGet(const QString &url);

// The whole content of a file, or nothing when it cannot be read.
QByteArray readFile(const QString &path);

// The image as the named format's writer encodes it with the quality.
QByteArray encoded(const QImage &image, const char *format, int quality);

// Runs xdotool with the arguments (real input through XTest on the current display); true when it
// exited with 0.
bool xdotool(const QStringList &arguments);

// Runs a program to its end and returns its standard output; exitCode receives the exit code.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
               int timeoutMs = 30000);

// As run(), but keeps this process's events going meanwhile: needed when the program asks the X
// server for something this process must answer (reading a selection that it owns).
QByteArray runWithEvents(const QString &program, const QStringList &arguments,
                         int *exitCode = nullptr, int timeoutMs = 10000);

// Waits up to timeoutMs for a top-level X window whose name matches the regular expression, and
// returns its id as xdotool prints it, or an empty text.
QString waitForWindow(const QString &namePattern, int timeoutMs = 10000);

// True when both images are Format_RGB32 of the same size with the same pixels; otherwise warns
// with the sizes or the first difference.
bool samePixels(const QImage &actual, const QImage &expected);

// The colour that a pattern window shows at screen pixel (x, y): no two neighbours alike.
QRgb patternColor(int x, int y);

// Black and white squares of two pixels, like small text: any block of two pixels or more holds
// both.
QImage checkerboard(QSize size);

// True when image shows the pattern of the screen pixels from origin on; on a screen scaled by
// scale, each pattern pixel covers scale x scale image pixels.
bool showsPattern(const QImage &image, QPoint origin, int scale = 1);

// Shows a frameless window painted with patternColor() over the given screen rectangle and waits
// until its pixels are on the screen; when activate is set, also until it has the keyboard focus.
// A left-button drag on widget from one point to another, as QTest events.
void drag(QWidget *widget, QPoint from, QPoint to);

std::unique_ptr<QWidget> showPattern(const QRect &geometry, bool activate = false);

// True when the screen shows the pattern inside geometry (checked at one pixel).
bool patternOnScreen(const QRect &geometry);

// The X server's idea of the active window, set as another client would: clearActiveWindow() leaves
// no active window (no _NET_ACTIVE_WINDOW, focus to PointerRoot); setActiveWindowProperty()
// publishes a window as a window manager does (0: the manager knows of no active window).
void clearActiveWindow();
void setActiveWindowProperty(quint32 window);

// A mouse event at a position given in the receiving widget's coordinates.
std::unique_ptr<QMouseEvent> mouseEvent(QEvent::Type type, QPoint position,
                                        Qt::MouseButton button = Qt::LeftButton,
                                        Qt::MouseButtons buttons = Qt::LeftButton);

// Answers the next colour dialog that opens: picks color, or cancels when it is invalid.
void answerNextColorDialog(const QColor &color);

// An X server of the test's own (Xvfb with the given arguments, for example a screen size) for
// checks that need another desktop; everything started on it stops when the object dies.
class PrivateDisplay {
public:
    explicit PrivateDisplay(const QStringList &serverArguments);
    ~PrivateDisplay();

    // ":N", or empty when the server did not start.
    QString name() const { return m_name; }
    // Runs a program on the display to its end; true when it exited with 0.
    bool run(const QString &program, const QStringList &arguments);
    // Starts a program on the display that runs until the display stops (a window manager).
    void start(const QString &program, const QStringList &arguments = {});
    // Runs this test executable again on the display with the environment variable set to 1 and
    // returns its exit code (-1 when it crashed or did not end within timeoutMs).
    int runSelf(const char *variable, const QStringList &environment = {}, int timeoutMs = 30000);

private:
    QProcessEnvironment environment() const;

    QProcess m_server;
    QString m_name;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

// Collects the regions a widget is asked to repaint, from installation on.
class PaintRecorder : public QObject {
public:
    explicit PaintRecorder(QWidget *widget);
    QRegion painted;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// The built program and the source tree.
QString glimraBinary();
QString sourceDir();

// Ends a helper process: asked first, killed when it has not gone within three seconds.
void stopProcess(QProcess &process);

} // namespace TestSupport

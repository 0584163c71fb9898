#pragma once

#include <QByteArray>
#include <QColor>
#include <QMouseEvent>
#include <QRgb>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace TestSupport {

// Points HOME and the XDG folders at a fresh temporary directory for the lifetime of the object and
// puts the previous values back afterwards.
class ScopedHome {
public:
    ScopedHome();
    ~ScopedHome();
    QString path() const { return m_dir.path(); }
    QString settingsFile() const;

private:
    QTemporaryDir m_dir;
    QList<QPair<QByteArray, QByteArray>> m_saved;
};

// Runs xdotool with the arguments (real input through XTest on the current display); true when it
// exited with 0.
bool xdotool(const QStringList &arguments);

// Runs a program to its end and returns its standard output; exitCode receives the exit code.
QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr,
               int timeoutMs = 30000);

// Waits up to timeoutMs for a top-level X window whose name matches the regular expression, and
// returns its id as xdotool prints it, or an empty text.
QString waitForWindow(const QString &namePattern, int timeoutMs = 10000);

// The colour that a pattern window shows at screen pixel (x, y): no two neighbours alike.
QRgb patternColor(int x, int y);

// Shows a frameless window painted with patternColor() over the given screen rectangle and waits
// until its pixels are on the screen; when activate is set, also until it has the keyboard focus.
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

} // namespace TestSupport

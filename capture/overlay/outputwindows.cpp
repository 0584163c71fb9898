/*
 * Keeps a list of windows in step with the plugged-in outputs and passes scenes, showing, hiding
 * and clearing on to each of them. update() has to run first: the other methods work on the
 * windows it left in the list, and do nothing when there are none.
 */
#include "capture/overlay/outputwindows.h"

#include "capture/overlay/outputwindow.h"
#include "platform/desktopshell.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

OutputWindows::OutputWindows(QWidget *form)
    : m_form(form)
{
}

void OutputWindows::update()
{
    QList<QScreen *> outputs;
    if (DesktopShell::overlayPerOutput()) {
        outputs = QGuiApplication::screens();
        outputs.removeAll(QGuiApplication::primaryScreen());
    }
    // Each window strikes its own output off the list, so the outputs left over are those still
    // lacking a window. With outputs B and C and windows on A and B, A's window is deleted, B's
    // stays and C gets a new one.
    const auto stale =
        std::remove_if(m_windows.begin(), m_windows.end(), [&outputs](OutputWindow *window) {
            if (outputs.removeAll(window->output()) > 0)
                return false;
            delete window;
            return true;
        });
    m_windows.erase(stale, m_windows.end());
    for (QScreen *output : std::as_const(outputs))
        m_windows.push_back(new OutputWindow(output, m_form));
}

QList<MyQGraphicsView *> OutputWindows::showScene(QGraphicsScene *scene, const QRect &desktop)
{
    for (OutputWindow *window : m_windows)
        window->showScene(scene, desktop);
    return views();
}

QList<MyQGraphicsView *> OutputWindows::views() const
{
    QList<MyQGraphicsView *> views;
    for (OutputWindow *window : m_windows)
        if (window->view())
            views << window->view();
    return views;
}

void OutputWindows::show()
{
    for (OutputWindow *window : m_windows)
        window->showOnOutput();
}

void OutputWindows::hide()
{
    for (OutputWindow *window : m_windows)
        window->hide();
}

void OutputWindows::clear()
{
    for (OutputWindow *window : m_windows)
        window->clear();
}

#include "capture/overlay/outputwindow.h"

#include "capture/overlay/myqgraphicsview.h"

#include <QGuiApplication>
#include <QScreen>

OutputWindow::OutputWindow(QScreen *output, QWidget *form)
    : QWidget(form, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_output(output)
{
    setCursor(Qt::CrossCursor);
    // An output unplugged during a capture would leave this window on another one, over the form.
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, [this](QScreen *screen) {
        if (screen == m_output)
            hide();
    });
}

MyQGraphicsView *OutputWindow::showScene(QGraphicsScene *scene, const QRect &desktop)
{
    delete m_view;
    m_view = new MyQGraphicsView(scene, this);
    m_view->placeOver(desktop, m_output ? m_output->geometry() : geometry());
    return m_view;
}

void OutputWindow::clear()
{
    hide();
    delete m_view;
    m_view = nullptr;
}

// The output's geometry before the full-screen state: a window shown at Qt's default size would
// paint its first frame at 640 x 480 before the compositor makes it full screen.
void OutputWindow::showOnOutput()
{
    if (!m_output)
        return;
    setScreen(m_output);
    setGeometry(m_output->geometry());
    showFullScreen();
}

void OutputWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    MyQGraphicsView::answerConfigure(this, event);
}

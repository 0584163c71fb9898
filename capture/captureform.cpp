#include "capture/captureform.h"

#include "app/settings.h"
#include "app/trace.h"
#include "capture/arrowtool.h"
#include "capture/darkenedbackground.h"
#include "capture/drawingmenu.h"
#include "capture/myqgraphicsview.h"
#include "capture/pointertool.h"
#include "capture/selecttool.h"
#include "capture/texttool.h"
#include "platform/screengrabber.h"

#include <QGraphicsScene>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>

CaptureForm::CaptureForm(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    m_desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    setGeometry(m_desktop);

    grabScreen();
    createSceneAndView();
    createMenu();
    createTools();

    addShortcut(Qt::Key_Escape, &CaptureForm::Cancel);
    addShortcut(Qt::Key_Enter, &CaptureForm::Send);
    addShortcut(Qt::Key_Return, &CaptureForm::Send);
    addShortcut(Qt::Key_Delete, &CaptureForm::Delete);
    addShortcut(Qt::Key_Tab, &CaptureForm::ToggleMenu);

    setCursor(Qt::CrossCursor);
    m_showMenuWhenShown = Settings::instance()->showMenuByDefault();
    setFocus(Qt::OtherFocusReason);
}

CaptureForm::~CaptureForm() = default;

// The desktop is grabbed once, before anything of ours is on screen. An empty grab leaves nothing
// to show or send: the selection stays empty.
void CaptureForm::grabScreen()
{
    // The pixmap shares the grabbed image's memory: no copy on the way to the overlay.
    m_screenshot = QPixmap::fromImage(ScreenGrabber::grab(m_desktop));
    traceStage("grabbed");
}

void CaptureForm::createSceneAndView()
{
    m_scene = new QGraphicsScene(this);
    // View pixel = scene coordinate = screenshot pixel, whatever the items reach beyond.
    m_scene->setSceneRect(QRect(QPoint(0, 0), m_desktop.size()));
    m_scene->addItem(new DarkenedBackground(m_screenshot));

    m_view = new MyQGraphicsView(m_scene, this);
    m_view->setGeometry(QRect(QPoint(0, 0), m_desktop.size()));
    m_view->setStyleSheet(QStringLiteral("QGraphicsView { border-style: none; }"));
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (!m_screenshot.isNull()) {
        // The darkened desktop covers every pixel: filling the window's and the view's background
        // first would only cost a full-frame pass before the first frame.
        setAttribute(Qt::WA_OpaquePaintEvent);
        m_view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    }
    m_view->show();
    connect(m_view, &MyQGraphicsView::MousePressed, this, &CaptureForm::MousePressed);
    connect(m_view, &MyQGraphicsView::MouseReleased, this, &CaptureForm::MouseReleased);
    connect(m_view, &MyQGraphicsView::MouseMoved, this, &CaptureForm::MouseMoved);
}

void CaptureForm::createMenu()
{
    m_menu = new DrawingMenu(this);
    m_menu->setGeometry(50, 50, m_menu->width(), m_menu->height());
    m_menu->setCursor(Qt::ArrowCursor);
}

void CaptureForm::createTools()
{
    m_selectTool = new SelectTool(this, m_scene, &m_screenshot, m_menu);
    m_lineTool = new LineTool(this, m_scene, m_menu);
    m_pointerTool = new PointerTool(this, m_view, m_scene, m_menu);
    m_arrowTool = new ArrowTool(this, m_scene, m_menu);
    m_textTool = new TextTool(this, m_view, m_scene, m_menu);
    m_currentTool = m_selectTool;
}

// Application-wide, so that the keys also work while the drawing menu is the active window.
void CaptureForm::addShortcut(Qt::Key key, void (CaptureForm::*slot)())
{
    auto *shortcut = new QShortcut(QKeySequence(key), this);
    connect(shortcut, &QShortcut::activated, this, slot);
    shortcut->setContext(Qt::ApplicationShortcut);
}

// Without a window manager nobody else gives the overlay the keyboard. The menu appears once the
// overlay is on screen: mapped after it, it lies above it, with or without a window manager.
void CaptureForm::showEvent(QShowEvent *event)
{
    traceStage("shown");
    QDialog::showEvent(event);
    activateWindow();
    if (m_showMenuWhenShown) {
        m_showMenuWhenShown = false;
        QMetaObject::invokeMethod(m_menu, &QWidget::show, Qt::QueuedConnection);
    }
}

void CaptureForm::setTool(int mode)
{
    m_currentTool->deactivate();
    switch (mode) {
    case 0:
        m_currentTool = m_pointerTool;
        break;
    case 1:
        m_currentTool = m_selectTool;
        break;
    case 3:
        m_currentTool = m_lineTool;
        break;
    case 4:
        m_currentTool = m_arrowTool;
        break;
    case 5:
        m_currentTool = m_textTool;
        break;
    default:
        break;
    }
    m_currentTool->activate();
}

void CaptureForm::MousePressed(QMouseEvent *event)
{
    if (m_currentTool)
        m_currentTool->mousePress(event);
}

void CaptureForm::MouseReleased(QMouseEvent *event)
{
    if (m_currentTool)
        m_currentTool->mouseRelease(event);
}

void CaptureForm::MouseMoved(QMouseEvent *event)
{
    if (m_currentTool)
        m_currentTool->mouseMove(event);
}

void CaptureForm::Send()
{
    m_menu->close();
    sendAccepted = m_selectTool->hasSelection();
    if (sendAccepted) {
        // Neither selection outlines nor a text cursor belong in the image.
        m_scene->clearSelection();
        m_scene->setFocusItem(nullptr);
        resultPixmap = renderSelection(m_selectTool->selectionRect());
    }
    close();
}

// Renders just the selected part of the view: the same pixels as rendering the whole view and
// cutting the rectangle out, at a fraction of the cost on a large desktop. On a scaled screen the
// image keeps the screen's device pixels.
QPixmap CaptureForm::renderSelection(const QRect &selection) const
{
    const qreal ratio = m_screenshot.devicePixelRatio();
    QPixmap result(selection.size() * ratio);
    result.setDevicePixelRatio(ratio);
    m_view->QWidget::render(&result, QPoint(0, 0), QRegion(selection));
    result.setDevicePixelRatio(1);
    return result;
}

void CaptureForm::Cancel()
{
    sendAccepted = false;
    close();
}

void CaptureForm::Delete()
{
    if (m_currentTool)
        m_currentTool->deleteSelected();
}

void CaptureForm::ToggleMenu()
{
    if (m_menu->isVisible())
        m_menu->hide();
    else
        m_menu->show();
}

#include "capture/overlay/captureform.h"

#include "capture/menu/drawingmenu.h"
#include "capture/overlay/darkenedbackground.h"
#include "capture/overlay/highlightedarea.h"
#include "capture/overlay/myqgraphicsview.h"
#include "capture/overlay/selectionsizelabel.h"
#include "capture/tools/selecttool.h"
#include "capture/tools/toolbase.h"
#include "capture/tools/tooltable.h"
#include "core/settings.h"
#include "core/trace.h"
#include "platform/desktopshell.h"
#include "platform/desktopwindows.h"
#include "platform/screengrabber.h"
#include "platform/screenscale.h"
#include "platform/windowparts.h"

#include <QClipboard>
#include <QCursor>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcut>

CaptureForm::CaptureForm(QWidget *parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_outputWindows(this)
    , m_history([this](QGraphicsItem *item) { forgetItem(item); })
{
    addShortcut(Qt::Key_Escape, &CaptureForm::Cancel);
    addShortcut(Qt::Key_Enter, &CaptureForm::Send);
    addShortcut(Qt::Key_Return, &CaptureForm::Send);
    addShortcut(Qt::Key_Delete, &CaptureForm::Delete);
    addShortcut(Qt::Key_Tab, &CaptureForm::ToggleMenu);
    addShortcut(Qt::CTRL | Qt::Key_C, &CaptureForm::Copy);
    addShortcut(Qt::CTRL | Qt::Key_Z, &CaptureForm::Undo);
    addShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_Z, &CaptureForm::Redo);
    addShortcut(Qt::CTRL | Qt::Key_Y, &CaptureForm::Redo);
    addToolKeys();
    qApp->installEventFilter(this);
    setCursor(Qt::CrossCursor);
    createMenu();
    restart();
}

CaptureForm::~CaptureForm() = default;

void CaptureForm::restart()
{
    clear();
    sendAccepted = false;
    copyAccepted = false;
    m_desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect shown = placeOnScreen();
    m_outputWindows.update();

    // The display copies the desktop while the scene, the views and the menu are made; the
    // windows on it are listed meanwhile.
    DesktopWindows::askAhead();
    ScreenGrabber::Pending grab(m_desktop);
    createSceneAndView(shown);
    showScreenshot(grab.take());
    // The picture holds what the user saw; the overlay then covers the screen.
    DesktopShell::clearForOverlay();
    m_grabFailure = ScreenGrabber::lastFailure();
    m_history.setScene(m_scene);
    m_tools = createTools(this, {m_scene, m_view, m_menu, &m_screenshot, &m_history});
    m_currentTool = selectTool();
    m_background->setCoveredBy(selectTool()->highlightedArea());
    snapToWindows();
    resetMenu();

    m_firstFramePending = true;
    m_showMenuWhenShown = Settings::instance()->showMenuByDefault();
    setFocus(Qt::OtherFocusReason);
}

// Children first: the tools work on the scene, the view and the menu. The history deletes the items
// that it alone held; the scene deletes the rest. The result goes too: a whole-desktop selection
// is the grabbed image itself, whose memory the grab keeps only while nobody holds that image.
void CaptureForm::clear()
{
    m_history.clear();
    m_currentTool = nullptr;
    for (const auto &[mode, tool] : m_tools)
        delete tool;
    m_tools.clear();
    m_parts.reset();
    m_menu->hide();
    m_outputWindows.clear();
    delete m_view;
    m_view = nullptr;
    delete m_scene;
    m_scene = nullptr;
    m_background = nullptr;
    m_screenshot = QPixmap();
    resultPixmap = QPixmap();
}

// The desktop is grabbed once, before anything of ours is on screen. An empty grab leaves nothing
// to show or send: the selection stays empty.
void CaptureForm::showScreenshot(const QImage &desktop)
{
    // The pixmap shares the grabbed image's memory: no copy on the way to the overlay.
    m_screenshot = QPixmap::fromImage(desktop);
    traceStage("grabbed");
    m_background = new DarkenedBackground(m_screenshot);
    m_scene->addItem(m_background);
    // The darkened desktop covers every pixel: filling the window's and the view's background
    // first would only cost a full-frame pass before the first frame.
    const bool opaque = !m_screenshot.isNull();
    for (MyQGraphicsView *view : views()) {
        view->window()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        view->viewport()->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }
}

// Where the form's window goes, and the part of the desktop (desktop coordinates) that it shows.
QRect CaptureForm::placeOnScreen()
{
    QRect shown = m_desktop;
    if (DesktopShell::overlayPerOutput()) {
        QScreen *primary = QGuiApplication::primaryScreen();
        setScreen(primary);
        shown = primary->geometry();
    }
    setGeometry(shown);
    if (DesktopShell::overlayAsksFullScreen())
        setWindowState(Qt::WindowFullScreen);
    return shown;
}

void CaptureForm::createSceneAndView(const QRect &shown)
{
    m_scene = new QGraphicsScene(this);
    // View pixel = scene coordinate = screenshot pixel, whatever the items reach beyond.
    m_scene->setSceneRect(QRect(QPoint(0, 0), m_desktop.size()));

    m_view = new MyQGraphicsView(m_scene, this);
    m_view->placeOver(m_desktop, shown);
    m_view->show();
    connectView(m_view);
    connect(m_view, &MyQGraphicsView::Painted, this, &CaptureForm::framePainted);
    for (MyQGraphicsView *view : m_outputWindows.showScene(m_scene, m_desktop))
        connectView(view);
}

// The current tool gets the mouse of every view alike.
void CaptureForm::connectView(MyQGraphicsView *view)
{
    connect(view, &MyQGraphicsView::MousePressed, this, &CaptureForm::MousePressed);
    connect(view, &MyQGraphicsView::MouseReleased, this, &CaptureForm::MouseReleased);
    connect(view, &MyQGraphicsView::MouseMoved, this, &CaptureForm::MouseMoved);
}

QList<MyQGraphicsView *> CaptureForm::views() const
{
    return QList<MyQGraphicsView *>{m_view} + m_outputWindows.views();
}

// One menu, and so one menu window, serves every capture of this form.
void CaptureForm::createMenu()
{
    m_menu = new DrawingMenu(this);
    m_menu->setCursor(Qt::ArrowCursor);
    connect(m_menu, &DrawingMenu::toolChosen, this, [this](ToolMode mode) { setTool(int(mode)); });
}

void CaptureForm::resetMenu()
{
    m_menu->reset();
    m_menu->setGeometry(50, 50, m_menu->width(), m_menu->height());
}

// The windows as they were grabbed, in scene coordinates; none when the grab failed.
void CaptureForm::snapToWindows()
{
    const QList<QRectF> windows = DesktopWindows::take();
    if (m_screenshot.isNull())
        return;
    const QPoint origin = m_desktop.topLeft();
    QList<QRectF> inScene;
    for (const QRectF &window : windows)
        inScene.append(window.translated(-origin));
    QList<QRectF> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(QRectF(screen->geometry().translated(-origin)));
    m_parts = WindowParts::create();
    const std::optional<QPoint> pointer =
        DesktopShell::pointerKnownBeforeOverlay() ? std::optional(QCursor::pos()) : std::nullopt;
    selectTool()->snapTo(SnapTargets(inScene, screens), pointer, m_parts.get());
}

SelectTool *CaptureForm::selectTool() const
{
    const auto found = m_tools.find(ToolMode::Selection);
    return found == m_tools.end() ? nullptr : static_cast<SelectTool *>(found->second);
}

void CaptureForm::forgetItem(QGraphicsItem *item)
{
    for (const auto &[mode, tool] : m_tools)
        tool->forgetItem(item);
}

// Application-wide, so that the keys also work while the drawing menu is the active window.
void CaptureForm::addShortcut(const QKeySequence &keys, void (CaptureForm::*slot)())
{
    auto *shortcut = new QShortcut(keys, this);
    connect(shortcut, &QShortcut::activated, this, slot);
    shortcut->setContext(Qt::ApplicationShortcut);
}

// Without a window manager nobody else gives the overlay the keyboard. The other outputs' windows
// come and go with the form.
void CaptureForm::showEvent(QShowEvent *event)
{
    traceStage("shown");
    QDialog::showEvent(event);
    m_outputWindows.show();
    activateWindow();
}

void CaptureForm::hideEvent(QHideEvent *event)
{
    m_outputWindows.hide();
    QDialog::hideEvent(event);
}

void CaptureForm::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    MyQGraphicsView::answerConfigure(this, event);
}

// Ctrl is let go wherever the keyboard is: on the overlay, another output's window or the menu.
bool CaptureForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Control) {
        if (SelectTool *select = selectTool())
            select->leaveParts();
    }
    return QDialog::eventFilter(watched, event);
}

// The menu and the selection's size appear once the overlay's first frame is painted: mapped after
// the overlay, the menu lies above it with or without a window manager, and neither making its
// window nor laying out the first text of the process holds up that frame. A full-screen window
// may first be painted at another size (640 x 480) before the compositor makes it full screen:
// only a frame that covers the screen counts.
void CaptureForm::framePainted()
{
    if (!m_firstFramePending || !isVisible() || !coversItsScreen())
        return;
    m_firstFramePending = false;
    // Queued, so that the frame reaches the screen first; by then the capture may be over.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                return;
            if (m_showMenuWhenShown)
                m_menu->show();
            if (SelectTool *select = selectTool())
                select->sizeLabel()->show();
        },
        Qt::QueuedConnection);
}

bool CaptureForm::coversItsScreen() const
{
    if (!DesktopShell::overlayAsksFullScreen())
        return true;
    const QScreen *screen = this->screen();
    return screen && size() == screen->geometry().size();
}

void CaptureForm::setTool(int mode)
{
    m_currentTool->deactivate();
    const auto found = m_tools.find(ToolMode(mode));
    if (found != m_tools.end())
        m_currentTool = found->second;
    m_currentTool->activate();
    for (MyQGraphicsView *view : views()) {
        view->forwardToScene = m_currentTool->sceneHandlesMouse();
        view->setCursor(m_currentTool->cursor());
    }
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

// Both ways out hide the overlay, which ends exec(), rather than close it: closing destroys the
// native window, which the next capture would have to create again.
void CaptureForm::Send()
{
    SelectTool *select = selectTool();
    if (!select)
        return; // cleared: nothing on screen to send
    traceStage("send");
    m_menu->hide();
    sendAccepted = select->hasSelection() && !m_screenshot.isNull();
    if (sendAccepted) {
        resultPixmap = compose(SentImage::Keeping::Briefly);
        Q_EMIT sending();
    }
    hide();
}

// The image that Send would compose, on the clipboard. The process keeps owning the clipboard, so
// it can be pasted long after the overlay is gone; PNG is among the formats offered. Without a
// selection nothing is copied and the overlay stays.
void CaptureForm::Copy()
{
    SelectTool *select = selectTool();
    if (!select || !select->hasSelection() || m_screenshot.isNull() || editingLabel())
        return;
    m_menu->hide();
    QGuiApplication::clipboard()->setPixmap(compose(SentImage::Keeping::Long),
                                            QClipboard::Clipboard);
    copyAccepted = true;
    hide();
}

// A label being edited takes these keys itself as text editing keys; the check covers those that
// its editing does not know (Ctrl+Y is not a redo key on every desktop).
void CaptureForm::Undo()
{
    if (!editingLabel())
        m_history.undo();
}

void CaptureForm::Redo()
{
    if (!editingLabel())
        m_history.redo();
}

// A letter for each tool. While a label is being edited it takes the letters as text before any
// shortcut sees them; the check is for the moment between.
void CaptureForm::addToolKeys()
{
    for (const ToolEntry &tool : toolTable()) {
        auto *shortcut = new QShortcut(QKeySequence(QChar::fromLatin1(tool.key)), this);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, mode = tool.mode] {
            if (m_scene && !editingLabel())
                m_menu->chooseTool(mode);
        });
    }
}

bool CaptureForm::editingLabel() const
{
    const auto *label =
        m_scene ? qgraphicsitem_cast<const QGraphicsTextItem *>(m_scene->focusItem()) : nullptr;
    return label && (label->textInteractionFlags() & Qt::TextEditable);
}

// The overlay lets go of the desktop first, so that the drawings land in the grabbed pixels
// themselves; the grabbed desktop is used up.
QPixmap CaptureForm::compose(SentImage::Keeping keeping)
{
    m_background->setPixmap(QPixmap());
    SelectTool *select = selectTool();
    select->highlightedArea()->setPixmap(QPixmap());
    select->highlightedArea()->hide();
    select->sizeLabel()->hide();
    return SentImage::compose(*m_scene, m_screenshot, select->selectionArea(),
                              m_view->renderHints(), keeping);
}

void CaptureForm::Cancel()
{
    sendAccepted = false;
    hide();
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

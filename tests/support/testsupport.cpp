#include "support/testsupport.h"

#include <QApplication>
#include <QColorDialog>
#include <QDeadlineTimer>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace TestSupport {

namespace {
const char *const kHomeVariables[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
}

ScopedHome::ScopedHome()
{
    for (const char *name : kHomeVariables)
        m_saved.append({name, qgetenv(name)});
    qputenv("HOME", QFile::encodeName(m_dir.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + QStringLiteral("/.cache")));
}

ScopedHome::~ScopedHome()
{
    for (const auto &[name, value] : m_saved) {
        if (value.isNull())
            qunsetenv(name.constData());
        else
            qputenv(name.constData(), value);
    }
}

QString ScopedHome::settingsFile() const
{
    return m_dir.path() + QStringLiteral("/Application Data/Glimra/glimra.ini");
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode, int timeoutMs)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
    }
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return process.readAllStandardOutput();
}

bool xdotool(const QStringList &arguments)
{
    int code = -1;
    run(QStringLiteral("xdotool"), arguments, &code);
    return code == 0;
}

QString waitForWindow(const QString &namePattern, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        const QByteArray out =
            run(QStringLiteral("xdotool"),
                {QStringLiteral("search"), QStringLiteral("--name"), namePattern});
        const QString first = QString::fromLatin1(out).section(QLatin1Char('\n'), 0, 0).trimmed();
        if (!first.isEmpty())
            return first;
        QThread::msleep(50);
    }
    return {};
}

QRgb patternColor(int x, int y)
{
    return qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 53) % 256, (x * 91 + y * 29 + 17) % 256);
}

namespace {

class PatternWindow : public QWidget {
public:
    PatternWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QImage image(size(), QImage::Format_RGB32);
        const QPoint origin = geometry().topLeft();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, patternColor(origin.x() + x, origin.y() + y));
        }
        QPainter(this).drawImage(0, 0, image);
    }
};

} // namespace

bool patternOnScreen(const QRect &geometry)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint probe = (geometry & screen->virtualGeometry()).center();
    const QImage shot = screen->grabWindow(0, probe.x(), probe.y(), 1, 1).toImage();
    return shot.pixel(0, 0) == patternColor(probe.x(), probe.y());
}

std::unique_ptr<QWidget> showPattern(const QRect &geometry, bool activate)
{
    auto window = std::make_unique<PatternWindow>();
    window->setGeometry(geometry);
    window->show();
    if (activate) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            qWarning("pattern window did not become active");
    }
    if (!QTest::qWaitFor([&] { return patternOnScreen(geometry); }))
        qWarning("pattern window did not reach the screen");
    return window;
}

namespace {

struct XClient {
    XClient()
        : conn(xcb_connect(nullptr, nullptr))
    {
        root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
        const char *name = "_NET_ACTIVE_WINDOW";
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            conn, xcb_intern_atom(conn, 0, uint16_t(std::strlen(name)), name), nullptr);
        activeWindow = reply ? reply->atom : 0;
        std::free(reply);
    }
    ~XClient()
    {
        std::free(
            xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); // round trip
        xcb_disconnect(conn);
    }
    xcb_connection_t *conn;
    xcb_window_t root = 0;
    xcb_atom_t activeWindow = 0;
};

} // namespace

void clearActiveWindow()
{
    XClient x;
    xcb_delete_property(x.conn, x.root, x.activeWindow);
    xcb_set_input_focus(x.conn, XCB_INPUT_FOCUS_POINTER_ROOT, XCB_INPUT_FOCUS_POINTER_ROOT,
                        XCB_CURRENT_TIME);
}

void setActiveWindowProperty(quint32 window)
{
    XClient x;
    xcb_change_property(x.conn, XCB_PROP_MODE_REPLACE, x.root, x.activeWindow, XCB_ATOM_WINDOW, 32,
                        1, &window);
}

std::unique_ptr<QMouseEvent> mouseEvent(QEvent::Type type, QPoint position, Qt::MouseButton button,
                                        Qt::MouseButtons buttons)
{
    return std::make_unique<QMouseEvent>(type, QPointF(position), QPointF(position), button,
                                         buttons, Qt::NoModifier);
}

void answerNextColorDialog(const QColor &color)
{
    QTimer::singleShot(0, qApp, [color] {
        QColorDialog *dialog = nullptr;
        QTest::qWaitFor([&] {
            dialog = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            return dialog != nullptr;
        });
        if (!dialog)
            return;
        if (color.isValid()) {
            dialog->setCurrentColor(color);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

PaintRecorder::PaintRecorder(QWidget *widget)
    : QObject(widget)
{
    widget->installEventFilter(this);
}

bool PaintRecorder::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::Paint)
        painted += static_cast<QPaintEvent *>(event)->region();
    return false;
}

QString glimraBinary() { return QStringLiteral(GLIMRA_BINARY); }

QString sourceDir() { return QStringLiteral(GLIMRA_SOURCE_DIR); }

} // namespace TestSupport

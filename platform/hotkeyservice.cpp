#include "platform/hotkeyservice.h"

#include "platform/hotkeybackend.h"
#include "platform/portal/portalhotkeyservice.h"
#include "platform/x11/x11hotkeyservice.h"

#include <QGuiApplication>
#include <QPointer>

namespace {

std::function<void()> &unavailableHandler()
{
    static std::function<void()> handler;
    return handler;
}

bool unavailableReported = false;

// On Wayland the desktop owns the keys: a global hotkey exists only through the portal.
// GLIMRA_HOTKEY=portal asks for the portal elsewhere too.
HotkeyBackend &backend()
{
    static HotkeyBackend *chosen =
        QGuiApplication::platformName() == QLatin1String("wayland") ||
                qEnvironmentVariable("GLIMRA_HOTKEY") == QLatin1String("portal")
            ? static_cast<HotkeyBackend *>(&PortalHotkeyService::instance())
            : static_cast<HotkeyBackend *>(&X11HotkeyService::instance());
    return *chosen;
}

} // namespace

void HotkeyBackend::post(QWidget *target, WId window, int id)
{
    QPointer<QWidget> widget = target ? target : QWidget::find(window);
    if (!widget)
        return;
    QMetaObject::invokeMethod(
        widget,
        [widget, window, id] {
            auto *receiver = dynamic_cast<NativeMessageReceiver *>(widget.data());
            if (!receiver)
                return;
            MSG message;
            message.hwnd = window;
            message.message = WM_HOTKEY;
            message.wParam = quintptr(id);
            long result = 0;
            receiver->winEvent(&message, &result);
        },
        Qt::QueuedConnection);
}

void HotkeyBackend::reportUnavailable()
{
    if (unavailableReported)
        return;
    unavailableReported = true;
    if (unavailableHandler())
        QMetaObject::invokeMethod(qApp, unavailableHandler(), Qt::QueuedConnection);
}

void SetNoHotKeyHandler(std::function<void()> handler)
{
    unavailableHandler() = std::move(handler);
    if (unavailableReported && unavailableHandler())
        QMetaObject::invokeMethod(qApp, unavailableHandler(), Qt::QueuedConnection);
}

bool RegisterHotKey(WId window, int id, unsigned int modifiers, unsigned int virtualKey)
{
    return backend().registerHotKey(window, id, modifiers, virtualKey);
}

bool UnregisterHotKey(WId window, int id) { return backend().unregisterHotKey(window, id); }

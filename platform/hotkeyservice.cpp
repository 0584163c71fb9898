/*
 * Routes hotkey registrations to the session's backend and carries presses and hints back through
 * Qt's event loop. post() queues a WM_HOTKEY message for the widget's winEvent(), while
 * reportHint() remembers the last hint so that a handler set later still hears it.
 */
#include "platform/hotkeyservice.h"

#include "platform/hotkeybackend.h"
#include "platform/platformfamily.h"
#include "platform/portal/portalhotkeyservice.h"

#include <QGuiApplication>
#include <QPointer>

#include <optional>

namespace {

std::function<void(HotkeyHint)> &hintHandler()
{
    static std::function<void(HotkeyHint)> handler;
    return handler;
}

std::optional<HotkeyHint> lastHint;

void tellHint(HotkeyHint hint)
{
    // The lambda holds its own copy of the handler, so replacing the handler does not change a
    // call already queued.
    if (hintHandler())
        QMetaObject::invokeMethod(
            qApp, [handler = hintHandler(), hint] { handler(hint); }, Qt::QueuedConnection);
}

// The session's family holds the hotkeys; GLIMRA_HOTKEY=portal takes the GlobalShortcuts portal
// in any session (an X11 desktop that publishes it, or a test).
HotkeyBackend &backend()
{
    static const bool portal = qEnvironmentVariable("GLIMRA_HOTKEY") == QLatin1String("portal");
    if (portal)
        return PortalHotkeyService::instance();
    return PlatformFamily::current().hotkeys();
}

} // namespace

void HotkeyBackend::post(QWidget *target, WId window, int id)
{
    // The widget may be deleted before the queued call runs; QPointer then turns null instead of
    // dangling.
    QPointer<QWidget> widget = target ? target : QWidget::find(window);
    if (!widget)
        return;
    QMetaObject::invokeMethod(
        widget,
        [widget, window, id] {
            // Null for a widget that does not implement NativeMessageReceiver: the press is
            // dropped.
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

void HotkeyBackend::reportHint(HotkeyHint hint)
{
    // An empty lastHint equals no hint, so the first one is told even when it is None.
    if (lastHint == hint)
        return;
    lastHint = hint;
    tellHint(hint);
}

void SetHotKeyHintHandler(std::function<void(HotkeyHint)> handler)
{
    hintHandler() = std::move(handler);
    if (lastHint)
        tellHint(*lastHint);
}

bool RegisterHotKey(WId window, int id, unsigned int modifiers, unsigned int virtualKey)
{
    return backend().registerHotKey(window, id, modifiers, virtualKey);
}

bool UnregisterHotKey(WId window, int id) { return backend().unregisterHotKey(window, id); }

/*
 * Turns Windows-style hotkey requests into X11 key grabs and routes the resulting key presses back
 * to the requesting window. Registering translates the virtual key to keycodes and the modifier
 * flags to an X mask, grabs the combinations on the root window, then stores a record in
 * m_registrations. The native event filter compares later key presses with those records, and
 * unregistering or the widget's destruction removes the record and its grabs. The filter goes in
 * with the first successful grab and serves the later ones too.
 */
#include "platform/x11/x11hotkeyservice.h"

#include "platform/hotkeyservice.h"
#include "platform/virtualkeys.h"
#include "platform/x11/x11connection.h"

#include <QCoreApplication>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

// The modifiers a hotkey can ask for. Masking an event's state with this drops Caps Lock, Num Lock
// and the mouse button bits, which would otherwise spoil the exact comparison in
// nativeEventFilter().
constexpr uint16_t kRelevantModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

uint16_t x11Modifiers(unsigned int modifiers)
{
    uint16_t mask = 0;
    if (modifiers & MOD_ALT)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & MOD_CONTROL)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & MOD_SHIFT)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & MOD_WIN)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

} // namespace

X11HotkeyService &X11HotkeyService::instance()
{
    // Held by pointer and not deleted, so no destructor runs during static teardown, when the
    // application object may already be gone.
    static X11HotkeyService *service = new X11HotkeyService;
    return *service;
}

X11HotkeyService::X11HotkeyService() = default;

// An empty result means the key cannot be grabbed: it has no keysym, the symbol table is
// unavailable, or no keycode on the current layout produces it.
QList<xcb_keycode_t> X11HotkeyService::keycodesFor(unsigned int virtualKey) const
{
    QList<xcb_keycode_t> result;
    const quint32 keysym = VirtualKeys::nativeKeyForVirtualKey(int(virtualKey));
    const X11Connection::KeySymbols symbols = X11Connection::keySymbols();
    if (keysym == 0 || !symbols)
        return result;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols.get(), keysym);
    // The array ends with XCB_NO_SYMBOL and may be null. Repeated keycodes are skipped so that
    // none is grabbed twice.
    for (xcb_keycode_t *code = codes; code && *code != XCB_NO_SYMBOL; ++code) {
        if (!result.contains(*code))
            result.append(*code);
    }
    std::free(codes);
    return result;
}

// Num Lock has no fixed modifier bit, so this looks for its keycode in the server's modifier map,
// falling back to Mod2, the usual place.
uint16_t X11HotkeyService::numLockMask() const
{
    xcb_connection_t *conn = X11Connection::connection();
    const X11Connection::KeySymbols symbols = X11Connection::keySymbols();
    if (!symbols)
        return XCB_MOD_MASK_2;
    std::unique_ptr<xcb_keycode_t, decltype(&std::free)> numLock(
        xcb_key_symbols_get_keycode(symbols.get(), XK_Num_Lock), &std::free);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, decltype(&std::free)> mapping(
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr), &std::free);
    if (!numLock || !mapping)
        return XCB_MOD_MASK_2;
    const xcb_keycode_t *keycodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            // The map is eight rows of perModifier keycodes, and zero marks an unused slot. With
            // four per row, a match at index 17 is in row 4, giving 1 << 4, which is Mod2.
            const xcb_keycode_t code = keycodes[modifier * perModifier + i];
            for (xcb_keycode_t *n = numLock.get(); code && *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return uint16_t(1u << modifier);
            }
        }
    }
    return XCB_MOD_MASK_2;
}

QList<uint16_t> X11HotkeyService::lockVariants() const
{
    const uint16_t numLock = numLockMask();
    // A passive grab matches the modifier state exactly, so each lock combination needs its own
    // grab. With Num Lock on Mod2 these are 0, 2, 16 and 18.
    return {0, XCB_MOD_MASK_LOCK, numLock, uint16_t(XCB_MOD_MASK_LOCK | numLock)};
}

bool X11HotkeyService::grab(const QList<xcb_keycode_t> &keycodes, uint16_t modifiers)
{
    xcb_connection_t *conn = X11Connection::connection();
    const xcb_window_t root = X11Connection::rootWindow();
    const QList<uint16_t> lockStates = lockVariants();
    QList<xcb_void_cookie_t> cookies;
    // All requests are sent before any is checked, so the replies share the wait. Two keycodes
    // make eight grabs.
    for (xcb_keycode_t keycode : keycodes) {
        for (uint16_t locks : lockStates) {
            cookies.append(xcb_grab_key_checked(conn, 1, root, modifiers | locks, keycode,
                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        }
    }
    bool ok = true;
    // The loop goes on after a failure because every checked cookie must have its error collected.
    for (const xcb_void_cookie_t &cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(conn, cookie)) {
            ok = false; // BadAccess: another client holds the combination
            std::free(error);
        }
    }
    return ok;
}

void X11HotkeyService::ungrab(const Registration &registration)
{
    xcb_connection_t *conn = X11Connection::connection();
    if (!conn)
        return;
    const xcb_window_t root = X11Connection::rootWindow();
    const QList<uint16_t> lockStates = lockVariants();
    for (xcb_keycode_t keycode : registration.keycodes) {
        for (uint16_t locks : lockStates)
            xcb_ungrab_key(conn, keycode, root, registration.modifiers | locks);
    }
    // Ungrab requests are only queued, so without the flush the keys could stay grabbed until
    // something else is sent.
    xcb_flush(conn);
}

bool X11HotkeyService::registerHotKey(WId window, int id, unsigned int modifiers,
                                      unsigned int virtualKey)
{
    if (!X11Connection::connection())
        return false;
    // Registering an id again replaces its old hotkey. The old one is gone even if a later step
    // fails.
    unregisterHotKey(window, id);

    Registration registration;
    registration.window = window;
    registration.id = id;
    registration.widget = QWidget::find(window);
    registration.keycodes = keycodesFor(virtualKey);
    registration.modifiers = x11Modifiers(modifiers);
    if (registration.keycodes.isEmpty())
        return false;
    // This has to be checked here: the server reports no error when the same client grabs a
    // combination it already holds.
    for (const Registration &other : std::as_const(m_registrations)) {
        if (other.modifiers == registration.modifiers && other.keycodes == registration.keycodes)
            return false; // as on Windows: one owner per combination
    }
    if (!grab(registration.keycodes, registration.modifiers)) {
        // Ungrabbing does not affect combinations held by other clients, so the whole set can be
        // passed.
        ungrab(registration); // drop the variants that did succeed
        return false;
    }

    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    // One connection per window is enough however many hotkeys it has. The lambda captures the id,
    // since the widget is already being destroyed when it runs.
    if (registration.widget && !m_watchedWindows.contains(window)) {
        m_watchedWindows.insert(window);
        connect(registration.widget, &QObject::destroyed, this,
                [this, window] { forgetWindow(window); });
    }
    m_registrations.append(registration);
    return true;
}

bool X11HotkeyService::unregisterHotKey(WId window, int id)
{
    for (int i = 0; i < m_registrations.size(); ++i) {
        if (m_registrations[i].window == window && m_registrations[i].id == id) {
            release(i);
            return true;
        }
    }
    return false;
}

void X11HotkeyService::release(int index)
{
    // Copied out of the list first, because ungrab() still needs the keycodes and modifiers.
    const Registration registration = m_registrations.takeAt(index);
    ungrab(registration);
}

void X11HotkeyService::forgetWindow(WId window)
{
    m_watchedWindows.remove(window);
    // Runs backwards because release() removes the entry and shifts the later ones down.
    for (int i = m_registrations.size() - 1; i >= 0; --i) {
        if (m_registrations[i].window == window)
            release(i);
    }
}

void X11HotkeyService::post(const Registration &registration) const
{
    HotkeyBackend::post(registration.widget, registration.window, registration.id);
}

bool X11HotkeyService::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    auto *event = static_cast<xcb_generic_event_t *>(message);
    // The top bit only marks events sent by another client, so it is masked off before comparing
    // the type.
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    auto *press = reinterpret_cast<xcb_key_press_event_t *>(event);
    if (press->event != X11Connection::rootWindow())
        return false;
    // Ctrl+Alt with Num Lock on Mod2 arrives as 4 + 8 + 16 = 28 and becomes 12, the value
    // x11Modifiers() gives for Ctrl+Alt.
    const uint16_t modifiers = press->state & kRelevantModifiers;
    for (const Registration &registration : std::as_const(m_registrations)) {
        if (registration.modifiers == modifiers && registration.keycodes.contains(press->detail)) {
            post(registration);
            return true;
        }
    }
    return false;
}

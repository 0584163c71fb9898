/*
 * Feeds keys and pointer events to the compositor through two virtual devices on the connection's
 * seat. The constructor builds an xkb keymap, hands it over in a memory file and keeps an xkb
 * state beside it; key() updates that state with each event and sends the modifiers that result.
 * Input goes through key(), button() or move(), which each wait for a round trip, so events arrive
 * in call order. When setup stops early a device pointer stays null, so isReady() must hold before
 * input is sent.
 */
#include "bench/virtualinput.h"

#include "bench/waylandconnection.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <QSize>
#include <QThread>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace {

// A step of a drag waits this long, so that the program sees each position as a hand gives it.
constexpr int kDragStepMs = 20;

// Cut to 32 bits for the protocols' time argument, it wraps after about 49.7 days, so only
// differences count. 12 s and 345678901 ns give 12345.
uint32_t now()
{
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return uint32_t(time.tv_sec * 1000 + time.tv_nsec / 1000000);
}

// The keymap as text in a file without a name, which the compositor maps.
int keymapFile(const char *text, std::size_t size)
{
    const int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    // A short write counts as a failure too, since a truncated keymap would not parse.
    if (write(fd, text, size) != ssize_t(size)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

VirtualInput::VirtualInput(WaylandConnection &connection)
    : m_connection(connection)
{
    m_context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // The system's default rules, model and layout, as a keyboard without settings gets them.
    m_keymap = m_context
                   ? xkb_keymap_new_from_names(m_context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS)
                   : nullptr;
    // Returning early leaves both device pointers null, which isReady() reports; the destructor
    // frees what exists by then.
    if (!m_keymap)
        return;
    m_state = xkb_state_new(m_keymap);
    char *text = xkb_keymap_get_as_string(m_keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The closing zero is counted, as the format is a zero-terminated string.
    const std::size_t size = std::strlen(text) + 1;
    const int fd = keymapFile(text, size);
    std::free(text);
    if (fd < 0)
        return;
    m_keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection.keyboards(),
                                                                         connection.seat());
    // The keymap has to precede the first key: the protocol treats a key without one as an error.
    zwp_virtual_keyboard_v1_keymap(m_keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                   uint32_t(size));
    // libwayland duplicates the descriptor when it queues the request, so this one can be closed
    // before anything is sent.
    close(fd);
    m_pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(connection.pointers(),
                                                                       connection.seat());
    connection.roundtrip();
}

VirtualInput::~VirtualInput()
{
    if (m_pointer)
        zwlr_virtual_pointer_v1_destroy(m_pointer);
    if (m_keyboard)
        zwp_virtual_keyboard_v1_destroy(m_keyboard);
    // Pushes the destroy requests out, so the connection must outlive this object.
    if (m_pointer || m_keyboard)
        m_connection.roundtrip();
    if (m_state)
        xkb_state_unref(m_state);
    if (m_keymap)
        xkb_keymap_unref(m_keymap);
    if (m_context)
        xkb_context_unref(m_context);
}

// A virtual keyboard's keys do not change the seat's modifiers by themselves: the state they
// leave is sent after each, as a keyboard driver does.
void VirtualInput::key(int code, bool pressed)
{
    zwp_virtual_keyboard_v1_key(m_keyboard, now(), uint32_t(code),
                                pressed ? WL_KEYBOARD_KEY_STATE_PRESSED
                                        : WL_KEYBOARD_KEY_STATE_RELEASED);
    // xkb numbers keys 8 above evdev.
    xkb_state_update_key(m_state, xkb_keycode_t(code + 8), pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // Serialized after the update, so the masks include this key: pressing Ctrl sends it as
    // depressed, releasing it sends it cleared.
    zwp_virtual_keyboard_v1_modifiers(
        m_keyboard, xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED),
        xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LATCHED),
        xkb_state_serialize_mods(m_state, XKB_STATE_MODS_LOCKED),
        xkb_state_serialize_layout(m_state, XKB_STATE_LAYOUT_EFFECTIVE));
    m_connection.roundtrip();
}

void VirtualInput::press(int key) { this->key(key, true); }

void VirtualInput::release(int key) { this->key(key, false); }

void VirtualInput::tap(std::initializer_list<int> keys)
{
    for (int key : keys)
        press(key);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it)
        release(*it);
}

void VirtualInput::move(const QPoint &to)
{
    const QSize extent = m_connection.outputSize();
    // The position counts as a fraction of the extent: x 960 of 1920 is the middle. Coordinates
    // must not be negative, as the casts would turn -1 into 4294967295.
    zwlr_virtual_pointer_v1_motion_absolute(m_pointer, now(), uint32_t(to.x()), uint32_t(to.y()),
                                            uint32_t(extent.width()), uint32_t(extent.height()));
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.roundtrip();
    QThread::msleep(kDragStepMs);
}

void VirtualInput::button(bool pressed)
{
    zwlr_virtual_pointer_v1_button(m_pointer, now(), BTN_LEFT,
                                   pressed ? WL_POINTER_BUTTON_STATE_PRESSED
                                           : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(m_pointer);
    m_connection.roundtrip();
}

void VirtualInput::drag(const QPoint &from, const QPoint &to)
{
    // From (0,0) to (1919,1079) the middle is (960,540), as QPoint rounds the halves. Each move()
    // ends with its pause, so the button goes down and up only after the pointer has rested.
    move(from);
    button(true);
    move((from + to) / 2);
    move(to);
    button(false);
}

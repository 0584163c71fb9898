#pragma once

#include <QPoint>

#include <initializer_list>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwlr_virtual_pointer_v1;
struct zwp_virtual_keyboard_v1;

class WaylandConnection;

// A keyboard and a pointer of the compositor's seat, driven from this process. Keys are evdev
// codes (linux/input-event-codes.h) read with the default xkb layout; the modifier state that
// they make is sent along, as a real keyboard's is. Positions are in pixels of the output.
class VirtualInput {
public:
    explicit VirtualInput(WaylandConnection &connection);
    ~VirtualInput();
    VirtualInput(const VirtualInput &) = delete;
    VirtualInput &operator=(const VirtualInput &) = delete;

    bool isReady() const { return m_keyboard && m_pointer; }

    // Each returns once the compositor has the event.
    void press(int key);
    void release(int key);
    // Presses the keys in order and releases them in reverse: one key or a combination.
    void tap(std::initializer_list<int> keys);
    void move(const QPoint &to);
    // Drags with the left button, through the middle, as a hand does.
    void drag(const QPoint &from, const QPoint &to);

private:
    void key(int code, bool pressed);
    void button(bool pressed);

    WaylandConnection &m_connection;
    xkb_context *m_context = nullptr;
    xkb_keymap *m_keymap = nullptr;
    xkb_state *m_state = nullptr;
    zwp_virtual_keyboard_v1 *m_keyboard = nullptr;
    zwlr_virtual_pointer_v1 *m_pointer = nullptr;
};

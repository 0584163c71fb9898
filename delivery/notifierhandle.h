#pragma once

class Notifier;
class QWidget;

// Where the process-wide popup is found. It reads like a Notifier pointer, but the main window
// only names itself the owner at start and the popup is built, as the owner's child, when
// something first uses it: an idle tray program need not carry its widgets, style sheets and
// bold font. Null when there is neither a popup nor an owner waiting for one.
class NotifierHandle {
public:
    // The popup is to be built as owner's child on first use, unless there already is one (or an
    // owner waiting for one). An owner that goes away takes the waiting with it.
    void createOnFirstUse(QWidget *owner);
    // Puts an existing popup in place, or none; nothing is built on first use any more.
    NotifierHandle &operator=(Notifier *notifier);
    // The popup is going away; the handle lets go of it if it held it.
    void forget(const Notifier *notifier);

    // The popup, built now if an owner waits for it.
    Notifier *get() const;
    operator Notifier *() const { return get(); }
    Notifier *operator->() const { return get(); }
    // True when the popup exists; never builds it.
    bool isBuilt() const { return m_notifier != nullptr; }

private:
    // Building on first use is a cache fill, allowed through a const handle.
    mutable Notifier *m_notifier = nullptr;
    mutable QWidget *m_owner = nullptr;
};

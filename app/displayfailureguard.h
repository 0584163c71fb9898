#pragma once

// While it lives, a failure of the application object to reach a display (which Qt reports as a
// fatal error and an abort) becomes one plain line on standard error and exit code 1. Qt's
// messages from that time are held back, and passed on once the display was reached.
class DisplayFailureGuard {
public:
    DisplayFailureGuard();
    ~DisplayFailureGuard() { release(); }
    // Ends the guard: Qt's held messages are passed on.
    void release();
    DisplayFailureGuard(const DisplayFailureGuard &) = delete;
    DisplayFailureGuard &operator=(const DisplayFailureGuard &) = delete;

private:
    bool m_active = true;
};

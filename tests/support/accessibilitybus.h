#pragma once

#include <QMap>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A private session bus with the desktop's accessibility bus behind it (at-spi2-core's launcher;
// its registry starts on demand), and windows of known widgets (support/a11ywindow.cpp) on it.
// Accessibility is not switched on desktop-wide: only windows started accessible are on the bus.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus &) = delete;
    AccessibilityBus &operator=(const AccessibilityBus &) = delete;

    // Starts the session bus and the launcher; true once the accessibility bus answers.
    bool start();
    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const;

    // Shows a window of known widgets with its top left at topLeft on the current display and
    // returns its widgets' rectangles on the desktop by name (window, row, open, save, tiny, list,
    // text, textarea); empty when it did not come up. Only an accessible window tells its parts.
    QMap<QString, QRect> showWindow(const QPoint &topLeft, bool accessible);
    // The rectangles of the last window shown, as they are now (a window manager may have moved
    // it since).
    QMap<QString, QRect> whereNow();

private:
    QTemporaryDir m_dir;
    QProcess m_bus;
    QProcess m_launcher;
    std::vector<std::unique_ptr<QProcess>> m_windows;
};

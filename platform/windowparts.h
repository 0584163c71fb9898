#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <memory>

// The parts of a window (a button, a list, a text area) as the applications tell them, for
// snapping the selection to the one under the pointer. Questions are answered asynchronously, one
// at a time: a question asked while another is out waits, and a newer one replaces it.
class WindowParts : public QObject {
    Q_OBJECT

public:
    // The parts of this desktop's windows; null where they cannot be placed on the desktop.
    static std::unique_ptr<WindowParts> create();

    // Asks for the part under point inside window (desktop coordinates, the window's frame).
    virtual void ask(const QPoint &point, const QRectF &window) = 0;

Q_SIGNALS:
    // The part under point, clipped to window; window itself where the application tells nothing
    // of it or its parts are too small to be worth a capture.
    void answered(const QPoint &point, const QRectF &window, const QRectF &part);
};

#pragma once

#include "capture/tools/snaptargets.h"
#include "capture/tools/toolbase.h"

#include <QPoint>
#include <QRect>

#include <optional>

class HighlightedArea;
class SelectionSizeLabel;
class WindowParts;

// Owns the rectangle that will be sent. It starts as the window that was active when the capture
// began and follows mouse drags (or, with "DoubleClickDrawing", press-release-move-press). Corners
// are kept unordered and normalized on use; right and bottom are inclusive.
// A window or part taken whole keeps its exact rectangle, fractional on a screen scaled by a
// fraction, so that the image holds its device pixels exactly. Given windows to snap to, it follows
// the window under the pointer once the pointer moves, until the first press: a click without a
// drag keeps that window, a drag selects freely as before. Moving with Ctrl held, it follows the
// part of the window under the pointer instead (a button, a list), once the parts' source answers;
// letting go of Ctrl goes back to the whole window.
class SelectTool : public ToolBase {
    Q_OBJECT

public:
    SelectTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;
    void mouseMove(QMouseEvent *event) override;
    void deactivate() override;

    // Hovering selects the window under the pointer from now on; the selection stays as it is
    // until the pointer leaves pointerAt (global coordinates), where it was at the start. Where
    // that is not known, the first move only tells it. parts (kept by the caller, may be null)
    // tells the windows' parts.
    void snapTo(const SnapTargets &targets, const std::optional<QPoint> &pointerAt,
                WindowParts *parts = nullptr);
    bool snapping() const { return m_snapping; }
    // Ctrl was let go: the whole window under the pointer again.
    void leaveParts();

    // False when the selection is zero pixels wide or high (corners in one row or column).
    bool hasSelection() const;
    // In whole view pixels, as shown.
    QRect selectionRect() const;
    // What is selected, exactly: a window's frame as the desktop told it, else selectionRect().
    QRectF selectionArea() const;
    void updateArea();

    HighlightedArea *highlightedArea() const { return m_area; }
    // Hidden until the capture form shows it.
    SelectionSizeLabel *sizeLabel() const { return m_sizeLabel; }

private:
    // Positions are limited to the desktop so that every selected pixel is a real screen pixel.
    QPoint onDesktop(const QPoint &position) const;
    QRect desktop() const;
    void takeForegroundWindow();
    void hover(QMouseEvent *event);
    void hoverParts(const QPoint &position, const QRectF &window);
    void takePart(const QRectF &window, const QRectF &part);
    void setSelection(const QRectF &rect);
    QPoint desktopOrigin() const;

    QPoint m_anchor;
    QPoint m_end;
    // Set while the corners are a window's or part's, rounded.
    std::optional<QRectF> m_exact;
    HighlightedArea *m_area;
    SelectionSizeLabel *m_sizeLabel;
    bool m_dragging = false;
    SnapTargets m_targets;
    bool m_snapping = false;
    std::optional<QPoint> m_stillAt;
    // Whether the pointer's place is known: until then a move only tells it.
    bool m_pointerKnown = false;
    WindowParts *m_parts = nullptr;
    bool m_inParts = false;
    // Where the pointer hovered last, in scene coordinates.
    QPoint m_pointer;
    // A press while snapping: a drag from here starts once the pointer has really moved.
    std::optional<QPoint> m_pressedAt;
};

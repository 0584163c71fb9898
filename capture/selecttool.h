#pragma once

#include "capture/toolbase.h"

#include <QPoint>
#include <QRect>

class HighlightedArea;
class SelectionSizeLabel;

// Owns the rectangle that will be sent. It starts as the window that was active when the capture
// began and follows mouse drags (or, with "DoubleClickDrawing", press-release-move-press). Corners
// are kept unordered and normalized on use; right and bottom are inclusive.
class SelectTool : public ToolBase {
    Q_OBJECT

public:
    SelectTool(QObject *parent, const CaptureContext &context);

    void mousePress(QMouseEvent *event) override;
    void mouseRelease(QMouseEvent *event) override;
    void mouseMove(QMouseEvent *event) override;

    // False when the selection is zero pixels wide or high (corners in one row or column).
    bool hasSelection() const;
    QRect selectionRect() const;
    void updateArea();

    HighlightedArea *highlightedArea() const { return m_area; }
    // Hidden until the capture form shows it.
    SelectionSizeLabel *sizeLabel() const { return m_sizeLabel; }

private:
    // Positions are limited to the desktop so that every selected pixel is a real screen pixel.
    QPoint onDesktop(const QPoint &position) const;
    QRect desktop() const;
    void takeForegroundWindow();

    QPoint m_anchor;
    QPoint m_end;
    HighlightedArea *m_area;
    SelectionSizeLabel *m_sizeLabel;
    bool m_dragging = false;
};

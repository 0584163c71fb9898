#include "capture/tools/pixelatetool.h"

#include "capture/items/pixelatedarea.h"
#include "capture/tools/drawingstyle.h"

#include <QGraphicsScene>

PixelateTool::PixelateTool(QObject *parent, const CaptureContext &context)
    : DragTool(parent, context)
{
}

// Eight pixels already hide ordinary text; larger sizes hide more.
int PixelateTool::baseBlock(int lineSize) { return 4 + 4 * lineSize; }

QGraphicsItem *PixelateTool::begin(const QPointF &)
{
    auto *area = new PixelatedArea(m_context.screenshot, m_context.selection,
                                   baseBlock(m_context.menu->lineSize()));
    m_context.scene->addItem(area);
    return area;
}

// Both corners are pixels of the area, as with the selection.
void PixelateTool::stretch(const QPointF &start, const QPointF &end, bool)
{
    const QRect desktop = m_context.scene->sceneRect().toAlignedRect();
    const QPoint a = start.toPoint();
    const QPoint b = end.toPoint();
    const QRect rect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                     QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
    static_cast<PixelatedArea *>(item())->setRect(rect & desktop);
}

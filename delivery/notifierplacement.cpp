#include "delivery/notifierplacement.h"

QPoint notifierPosition(const QRect &workArea, const QRect &screen)
{
    // Right and bottom are taken one past the last pixel, as the desktop reports them.
    const int left = workArea.x();
    const int top = workArea.y();
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();
    if (workArea.width() < screen.width())
        return left == screen.x() ? QPoint(right - 210, bottom - 60)
                                  : QPoint(left + 10, bottom - 60);
    if (workArea.height() < screen.height() && top != screen.y())
        return QPoint(right - 210, top + 10);
    return QPoint(right - 210, bottom - 60);
}

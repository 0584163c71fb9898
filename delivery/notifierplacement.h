#pragma once

#include <QPoint>
#include <QRect>

// Top-left corner of the 200 x 50 delivery popup: 10 pixels inside the work area's corner that lies
// away from the panel (bottom-right, bottom-left with a panel at the left, top-right with one at
// the top).
QPoint notifierPosition(const QRect &workArea, const QRect &screen);

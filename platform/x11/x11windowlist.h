#pragma once

#include <QList>
#include <QRectF>

// The windows on an X11 desktop, topmost first: from the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING) with each window's frame, or, where no manager publishes one, from
// the root window's children.
namespace X11WindowList {

// Reads the list on a thread of its own over Qt's connection (xcb connections serve any thread);
// take() collects it, in Qt's logical coordinates. The program's windows known now are left out.
void askAhead();
QList<QRectF> take();

} // namespace X11WindowList

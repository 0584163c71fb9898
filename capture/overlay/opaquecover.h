#pragma once

#include <QRect>
#include <QRegion>

class QGraphicsItem;

// The part of rect (scene coordinates) that visible items stacked above item paint opaquely
// anyway (their opaqueArea()), which item need not paint: on a large screen every pass over
// pixels that end up covered costs a good part of a frame.
QRegion opaqueCover(const QGraphicsItem *item, const QRect &rect);

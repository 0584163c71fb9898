#pragma once

#include <QPainter>
#include <QPixmap>
#include <QRect>

class QGraphicsScene;

// The image of a selection as the user sees it, undimmed: the scene's items painted straight onto
// the grabbed desktop, and the selected part of it handed out. Painting into the grabbed pixels
// themselves, instead of into a copy of the whole desktop, a selection of the whole desktop costs
// neither a copy nor a pass over its pixels. The caller takes out of the scene what does not belong
// in the image (the darkening, the size label) first.
namespace SentImage {

// Sent images are let go once delivered and may share the grabbed desktop's memory; an image kept
// (on the clipboard) holds its own pixels only.
enum class Keeping { Briefly, Long };

// Uses up desktop (scene pixels at its device pixel ratio); selection is in scene coordinates.
// On a scaled screen the image keeps the screen's device pixels: a window's frame at 150 % gives
// exactly the frame's pixels.
QPixmap compose(QGraphicsScene &scene, QPixmap &desktop, const QRectF &selection,
                QPainter::RenderHints hints, Keeping keeping);

} // namespace SentImage

#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// The PNG files that desktops save their screenshots as, read into the opaque Format_RGB32 image
// that ScreenGrabber promises. The kind they write (8 bits a channel, RGB or RGBA, not
// interlaced) is read here: inflated in one call and unfiltered in place, in memory mapped whole,
// many times faster than Qt's reader on a screenful. Every other kind, and any file that does not
// make sense here, goes to Qt's reader. Null when neither can read it.
namespace PngPicture {

QImage read(const QString &path);
QImage decode(const QByteArray &file);
// The decoder of its own alone: null for every file it leaves to Qt.
QImage decodeCommonKind(const QByteArray &file);

} // namespace PngPicture

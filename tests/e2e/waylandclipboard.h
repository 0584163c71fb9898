#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

// The clipboards of the current Wayland session as another client finds them: read with wl-paste,
// which goes through the compositor's data-control protocol where it has one, and otherwise maps a
// small surface of its own to get the keyboard focus for a moment.
namespace WaylandClipboard {

// The MIME types on offer; empty when nothing is on the clipboard.
QStringList types();
// The clipboard's bytes in that type; empty when it is not offered.
QByteArray paste(const QString &type);
// The text on the clipboard (or the primary selection), without a line break added.
QString text(bool primary = false);
// Waits until the clipboard (or the primary selection) holds exactly text; false when it does not
// within the time.
bool waitForText(const QString &text, bool primary = false, int timeoutMs = 8000);
// The clipboard's PNG image; null when there is none.
QImage image();

} // namespace WaylandClipboard

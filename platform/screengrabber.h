#pragma once

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class PendingGrab;

// Reads the pixels of the virtual desktop: rectangles are in desktop coordinates as
// QGuiApplication::primaryScreen()->virtualGeometry() gives them. On a scaled screen those are
// logical pixels; the image then holds the device pixels, with its devicePixelRatio set.
namespace ScreenGrabber {

enum class Method {
    Fastest,      // the shared memory kept from the last grab, else GetImage (shared memory is
                  // readied for the next once the image is let go), then Qt
    SharedMemory, // X shared-memory image transfer; a local display only
    GetImage,     // the plain X request: the image travels over a connection
    QtScreen,     // QScreen::grabWindow, for displays the others cannot read
};

// The desktop inside rect as an opaque Format_RGB32 image (every pad byte 0xff); parts of rect
// outside the desktop are black. A method that does not work here falls back to the ones after
// it. Null when nothing could be read. The image is an ordinary one: keep it, copy it, paint on
// it, hand it to another thread.
QImage grab(const QRect &rect, Method method = Method::Fastest);

// A grab asked of the display up front: the pixels travel while the caller does other work, and
// take() waits for them and gives what grab() would have given. Dropped untaken, it is let go.
class Pending {
public:
    explicit Pending(const QRect &rect, Method method = Method::Fastest);
    ~Pending();
    Pending(const Pending &) = delete;
    Pending &operator=(const Pending &) = delete;

    QImage take();

private:
    std::unique_ptr<PendingGrab> m_grab;
};

// The method that produced the last image grab() returned.
Method lastMethod();

// Why the last grab gave no image, in a few words for the popup; empty when it gave one, or when
// the desktop gave no reason.
QString lastFailure();

// Gives back the memory kept to make the next grab fast. It happens by itself a minute after the
// last grabbed image is gone; images still alive keep theirs.
void releaseMemory();

} // namespace ScreenGrabber

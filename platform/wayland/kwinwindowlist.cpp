/*
 * Turns the JSON text of a window list into frames ordered from top to bottom. parse() reads each
 * entry, limits its frame to the desktop, drops what is not shown, sorts the rest by stacking
 * value and copies out the frames, noting which one is active. It keeps no state between calls.
 */
#include "platform/wayland/kwinwindowlist.h"

#include "platform/wayland/compositorgeometry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {

struct Listed {
    QRect frame;
    double stack;
    bool active;
};

bool shown(const QJsonObject &window, qint64 ownPid)
{
    // A missing key reads as false: here that keeps the window, while a missing onDesktop or
    // onActivity below drops it.
    for (const char *gone : {"minimized", "hidden", "deleted"}) {
        if (window.value(QLatin1String(gone)).toBool())
            return false;
    }
    return window.value(QLatin1String("onDesktop")).toBool() &&
           window.value(QLatin1String("onActivity")).toBool() &&
           window.value(QLatin1String("pid")).toInteger() != ownPid;
}

QRect frameOf(const QJsonObject &window, const QRect &desktop)
{
    // KWin's geometry is in logical pixels and may be fractional with scaled outputs.
    return CompositorGeometry::within(window.value(QLatin1String("x")).toDouble(),
                                      window.value(QLatin1String("y")).toDouble(),
                                      window.value(QLatin1String("width")).toDouble(),
                                      window.value(QLatin1String("height")).toDouble(), desktop);
}

} // namespace

namespace KWinWindowList {

std::optional<Windows> parse(const QByteArray &answer, qint64 ownPid, const QRect &desktop)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    const QJsonValue list = document.object().value(QLatin1String("windows"));
    // Malformed JSON ends here too, as it gives an empty document; an empty array passes and
    // yields an empty list, not nullopt.
    if (!list.isArray())
        return std::nullopt;
    QList<Listed> listed;
    for (const QJsonValue &value : list.toArray()) {
        const QJsonObject window = value.toObject();
        const QRect frame = frameOf(window, desktop);
        if (shown(window, ownPid) && !frame.isEmpty())
            listed.append({frame, window.value(QLatin1String("stack")).toDouble(),
                           window.value(QLatin1String("active")).toBool()});
    }
    // A higher stack value is nearer the top: 1, 7, 4 becomes 7, 4, 1. Equal values keep the order
    // of the answer.
    std::stable_sort(listed.begin(), listed.end(),
                     [](const Listed &a, const Listed &b) { return a.stack > b.stack; });
    Windows windows;
    for (const Listed &window : listed) {
        windows.topFirst.append(window.frame);
        if (window.active)
            windows.active = window.frame;
    }
    return windows;
}

} // namespace KWinWindowList

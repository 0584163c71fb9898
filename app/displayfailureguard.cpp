/*
 * Puts a message handler in Qt's way that queues messages while the guard is active. A fatal
 * message ends the wait: if the display is to blame, one plain line is printed and the process
 * exits, else the queue is replayed to the previous handler and Qt goes on to abort. Without a
 * fatal message, release() restores that handler and replays the queue. Handler and queue are
 * file-wide, so only one guard may be active at a time.
 */
#include "app/displayfailureguard.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The log context holds bare pointers that need not outlive the handler call, so the strings are
// copied. A null pointer becomes a null QByteArray, which passOn() turns back into nullptr.
struct HeldMessage {
    QtMsgType type;
    QByteArray file;
    int line;
    QByteArray function;
    QByteArray category;
    QString text;
};

QtMessageHandler previousHandler = nullptr;
std::vector<HeldMessage> heldMessages;

void passOn(const HeldMessage &held)
{
    const QMessageLogContext context(held.file.isNull() ? nullptr : held.file.constData(),
                                     held.line,
                                     held.function.isNull() ? nullptr : held.function.constData(),
                                     held.category.isNull() ? nullptr : held.category.constData());
    previousHandler(held.type, context, held.text);
}

// The plain line for a display that could not be reached, or nothing when the failure was another.
QString displayProblem()
{
    const QString x11 = qEnvironmentVariable("DISPLAY");
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (x11.isEmpty() && wayland.isEmpty())
        return QStringLiteral("glimra: cannot connect to a display: DISPLAY is not set.");
    // With a display named, only Qt's own words prove the cause. DISPLAY is named first: with `:1`
    // the line ends in "the display :1."
    for (const HeldMessage &held : heldMessages) {
        if (held.text.contains(QLatin1String("connect to display")))
            return QStringLiteral("glimra: cannot connect to the display %1.")
                .arg(x11.isEmpty() ? wayland : x11);
    }
    return {};
}

void holdOrGiveUp(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    HeldMessage held{type, context.file, context.line, context.function, context.category, text};
    if (type != QtFatalMsg) {
        heldMessages.push_back(std::move(held));
        return;
    }
    const QString problem = displayProblem();
    if (problem.isEmpty()) {
        // Not about the display: Qt's own words, and its abort.
        for (const HeldMessage &earlier : heldMessages)
            passOn(earlier);
        passOn(held);
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(problem));
    std::fflush(stderr);
    std::_Exit(1); // the toolkit is half built: no clean-up can run safely
}

} // namespace

DisplayFailureGuard::DisplayFailureGuard()
{
    previousHandler = qInstallMessageHandler(holdOrGiveUp);
}

void DisplayFailureGuard::release()
{
    // The destructor calls this again after an explicit release; the flag makes that second call
    // do nothing.
    if (!m_active)
        return;
    m_active = false;
    // The old handler returns before the replay, so a message raised meanwhile cannot grow the
    // list being walked.
    qInstallMessageHandler(previousHandler);
    for (const HeldMessage &held : heldMessages)
        passOn(held);
    heldMessages.clear();
}

#include "e2e/waylandclipboard.h"

#include "support/testsupport.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace WaylandClipboard {

namespace {

// The test's own windows must keep answering the compositor while wl-paste runs. KWin tells a new
// data-control client nothing while the clipboard is empty: wl-paste then waits for ever.
QByteArray wlPaste(QStringList arguments, bool primary)
{
    if (primary)
        arguments.prepend(QStringLiteral("--primary"));
    int exitCode = -1;
    const QByteArray output =
        TestSupport::runWithEvents(QStringLiteral("wl-paste"), arguments, &exitCode, 3000);
    return exitCode == 0 ? output : QByteArray();
}

} // namespace

QStringList types()
{
    const QString listed = QString::fromUtf8(wlPaste({QStringLiteral("--list-types")}, false));
    return listed.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray paste(const QString &type)
{
    // Asked for a type that is not offered, wl-paste gives another.
    if (!types().contains(type))
        return {};
    return wlPaste({QStringLiteral("--no-newline"), QStringLiteral("--type"), type}, false);
}

QString text(bool primary)
{
    return QString::fromUtf8(wlPaste({QStringLiteral("--no-newline")}, primary));
}

// Each look may take wl-paste's whole time-out: the wait counts real time.
bool waitForText(const QString &expected, bool primary, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QString found;
    while ((found = text(primary)) != expected && !deadline.hasExpired())
        QTest::qWait(200);
    if (found != expected)
        qWarning() << "the clipboard holds" << found;
    return found == expected;
}

QImage image() { return QImage::fromData(paste(QStringLiteral("image/png")), "PNG"); }

} // namespace WaylandClipboard

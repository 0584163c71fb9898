#include "e2e/waylandclipboard.h"

#include "support/testsupport.h"

namespace WaylandClipboard {

namespace {

// The test's own windows must keep answering the compositor while wl-clipboard runs.
QByteArray wlPaste(QStringList arguments, bool primary)
{
    if (primary)
        arguments.prepend(QStringLiteral("--primary"));
    int exitCode = -1;
    const QByteArray output =
        TestSupport::runWithEvents(QStringLiteral("wl-paste"), arguments, &exitCode);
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

QImage image() { return QImage::fromData(paste(QStringLiteral("image/png")), "PNG"); }

} // namespace WaylandClipboard

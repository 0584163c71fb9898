/*
 * Builds a sway command that matches this process's windows by pid and whole title, sends it and
 * waits briefly for the answer. The command text itself is the key that keeps it from being sent
 * twice.
 */
#include "platform/wayland/swaywindows.h"

#include "platform/wayland/swayipc.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>

namespace SwayWindows {

namespace {

constexpr int kAnswerMs = 500;

} // namespace

void placeUnfocused(const QString &title, const QPoint &position)
{
    static QSet<QString> placed;
    const QString criteria = QStringLiteral("[pid=%1 title=\"^%2$\"]")
                                 .arg(QCoreApplication::applicationPid())
                                 .arg(QRegularExpression::escape(title).replace('"', "\\\""));
    const QString rules =
        QStringLiteral(
            "no_focus %1; for_window %1 \"floating enable, move absolute position %2 %3\"")
            .arg(criteria)
            .arg(position.x())
            .arg(position.y());
    // The text holds title and position, so a new position for the same title is sent again.
    if (placed.contains(rules))
        return;
    if (std::unique_ptr<SwayIpc> question = SwayIpc::ask(SwayIpc::kRunCommand, rules.toUtf8())) {
        // Without an answer nothing is remembered, and the next call tries again.
        if (!question->reply(QDeadlineTimer(kAnswerMs)).isEmpty())
            placed.insert(rules);
    }
}

} // namespace SwayWindows

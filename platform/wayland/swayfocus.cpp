#include "platform/wayland/swayfocus.h"

#include "platform/wayland/swayipc.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// sway answers within milliseconds; a busy one must not hold up the overlay for long.
constexpr int kAnswerMs = 500;
// An answer asked for longer ago than this may describe another focus.
constexpr int kFreshMs = 2000;

struct Ahead {
    std::unique_ptr<SwayIpc> question;
    QElapsedTimer asked;
};

Ahead g_ahead;

QRect rectOf(const QJsonValue &value)
{
    const QJsonObject rect = value.toObject();
    return QRect(rect.value(QLatin1String("x")).toInt(), rect.value(QLatin1String("y")).toInt(),
                 rect.value(QLatin1String("width")).toInt(),
                 rect.value(QLatin1String("height")).toInt());
}

// sway gives a window's rectangle without its title bar, whose height is that of deco_rect.
QRect frameOf(const QJsonObject &window)
{
    const QRect rect = rectOf(window.value(QLatin1String("rect")));
    const int title = rectOf(window.value(QLatin1String("deco_rect"))).height();
    return rect.adjusted(0, -title, 0, 0);
}

std::optional<QRect> focusedIn(const QJsonObject &node)
{
    const QString type = node.value(QLatin1String("type")).toString();
    const bool window = type == QLatin1String("con") || type == QLatin1String("floating_con");
    if (node.value(QLatin1String("focused")).toBool()) {
        if (!window || !node.value(QLatin1String("nodes")).toArray().isEmpty())
            return std::nullopt;
        return frameOf(node);
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QRect> found = focusedIn(child.toObject()))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

namespace SwayFocus {

void askAhead()
{
    g_ahead.question = SwayIpc::ask(SwayIpc::kGetTree);
    g_ahead.asked.start();
}

std::optional<QRect> rect()
{
    std::unique_ptr<SwayIpc> question = std::move(g_ahead.question);
    if (!question || g_ahead.asked.hasExpired(kFreshMs))
        question = SwayIpc::ask(SwayIpc::kGetTree);
    if (!question)
        return std::nullopt;
    const QByteArray tree = question->reply(QDeadlineTimer(kAnswerMs));
    const std::optional<QRect> found = focusedInTree(tree);
    return found && !found->isEmpty() ? found : std::nullopt;
}

std::optional<QRect> focusedInTree(const QByteArray &tree)
{
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    return document.isObject() ? focusedIn(document.object()) : std::nullopt;
}

} // namespace SwayFocus

/*
 * Fetches sway's tree and turns it into window rectangles. askAhead() sends one question whose
 * answer both readers may use: the first take() reads it from the socket and stores it, the second
 * gets the stored copy. A reader that has had its share, or comes too late, asks anew and waits.
 * windowsIn() sorts the visible windows of a tree into layers and returns them topmost first. The
 * question asked ahead is global state without a lock.
 */
#include "platform/wayland/swaytree.h"

#include "platform/wayland/compositorgeometry.h"
#include "platform/wayland/swayipc.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

#include <memory>

namespace {

// sway answers within milliseconds; a busy one must not hold up the overlay for long.
constexpr int kAnswerMs = 500;
// An answer asked for longer ago than this may describe another desktop.
constexpr int kFreshMs = 2000;

// At most one of question and answer holds something: the question until it is read, then its
// reply. unread is indexed by Reader and tells who may still take it.
struct Ahead {
    std::unique_ptr<SwayIpc> question;
    QByteArray answer;
    QElapsedTimer asked;
    bool unread[2] = {false, false};
};

Ahead g_ahead;

double number(const QJsonObject &rect, const char *key)
{
    return rect.value(QLatin1String(key)).toDouble();
}

QByteArray askNow()
{
    std::unique_ptr<SwayIpc> question = SwayIpc::ask(SwayIpc::kGetTree);
    return question ? question->reply(QDeadlineTimer(kAnswerMs)) : QByteArray();
}

// Windows in the order sway paints them, each group bottom first.
struct Layers {
    QList<QRect> tiled;
    QList<QRect> floating;
    QList<QRect> fullScreen;
};

struct Collected {
    qint64 ownPid;
    QRect desktop;
    Layers layers;
};

void collect(const QJsonObject &node, bool floating, Collected &collected)
{
    const QJsonArray nodes = node.value(QLatin1String("nodes")).toArray();
    const QJsonArray floatingNodes = node.value(QLatin1String("floating_nodes")).toArray();
    const QString type = node.value(QLatin1String("type")).toString();
    // Only a leaf is a window; a con with children of either kind is walked through instead.
    const bool window = (type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
                        nodes.isEmpty() && floatingNodes.isEmpty();
    if (window) {
        // Hidden tabs, other workspaces and the scratchpad are not visible.
        if (!node.value(QLatin1String("visible")).toBool() ||
            node.value(QLatin1String("pid")).toInteger() == collected.ownPid)
            return;
        const QRect frame = SwayTree::frameOf(node, collected.desktop);
        if (frame.isEmpty())
            return;
        Layers &layers = collected.layers;
        if (node.value(QLatin1String("fullscreen_mode")).toInt() != 0)
            layers.fullScreen.append(frame);
        else if (floating)
            layers.floating.append(frame);
        else
            layers.tiled.append(frame);
        return;
    }
    // Tiled children inherit the flag, so the windows inside a floating split container land in
    // the floating layer too.
    for (const QJsonValue &child : nodes)
        collect(child.toObject(), floating, collected);
    for (const QJsonValue &child : floatingNodes)
        collect(child.toObject(), true, collected);
}

} // namespace

namespace SwayTree {

void askAhead()
{
    g_ahead.question = SwayIpc::ask(SwayIpc::kGetTree);
    g_ahead.answer.clear();
    g_ahead.asked.start();
    // Without a question nobody has anything to collect, and take() asks by itself.
    g_ahead.unread[0] = g_ahead.unread[1] = g_ahead.question != nullptr;
}

QByteArray take(Reader reader)
{
    bool &unread = g_ahead.unread[int(reader)];
    // The age counts from the asking, not from the reading.
    if (!unread || g_ahead.asked.hasExpired(kFreshMs))
        return askNow();
    unread = false;
    // Only the first reader waits here. If sway stayed silent, the empty answer is kept for the
    // second reader, which then does not wait again.
    if (g_ahead.question) {
        g_ahead.answer = g_ahead.question->reply(QDeadlineTimer(kAnswerMs));
        g_ahead.question.reset();
    }
    QByteArray answer = g_ahead.answer;
    // Once both readers have had the tree, its memory is given back.
    if (!g_ahead.unread[0] && !g_ahead.unread[1])
        g_ahead.answer.clear();
    return answer;
}

QRect frameOf(const QJsonObject &window, const QRect &desktop)
{
    const QJsonObject rect = window.value(QLatin1String("rect")).toObject();
    // The title bar lies above rect: with y 30, height 570 and a title of 30, the frame starts at
    // y 0 and is 600 high.
    const double title = number(window.value(QLatin1String("deco_rect")).toObject(), "height");
    return CompositorGeometry::within(number(rect, "x"), number(rect, "y") - title,
                                      number(rect, "width"), number(rect, "height") + title,
                                      desktop);
}

QList<QRect> windowsIn(const QByteArray &tree, qint64 ownPid, const QRect &desktop)
{
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    if (!document.isObject())
        return {};
    Collected collected{ownPid, desktop, {}};
    collect(document.object(), false, collected);
    const Layers &layers = collected.layers;
    // Painting order first, then reversed: tiled A and B, floating C and full-screen D come out as
    // D, C, B, A.
    QList<QRect> topFirst = layers.tiled + layers.floating + layers.fullScreen;
    std::reverse(topFirst.begin(), topFirst.end());
    return topFirst;
}

} // namespace SwayTree

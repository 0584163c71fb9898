/*
 * Finds the focused window by walking sway's JSON tree depth first, tiled children before floating
 * ones, and turns the focused node into a rectangle on the desktop. rect() gets its tree through
 * SwayTree as the Focus reader, so it can share an answer asked for ahead with the window list.
 */
#include "platform/wayland/swayfocus.h"

#include "platform/wayland/compositorgeometry.h"
#include "platform/wayland/swaytree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

std::optional<QRect> focusedIn(const QJsonObject &node, const QRect &desktop)
{
    const QString type = node.value(QLatin1String("type")).toString();
    const bool window = type == QLatin1String("con") || type == QLatin1String("floating_con");
    if (node.value(QLatin1String("focused")).toBool()) {
        // A focused con that still has tiled children is a split container, not one window.
        if (!window || !node.value(QLatin1String("nodes")).toArray().isEmpty())
            return std::nullopt;
        return SwayTree::frameOf(node, desktop);
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray()) {
            if (std::optional<QRect> found = focusedIn(child.toObject(), desktop))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

namespace SwayFocus {

void askAhead() { SwayTree::askAhead(); }

std::optional<QRect> rect()
{
    const std::optional<QRect> found =
        focusedInTree(SwayTree::take(SwayTree::Reader::Focus), CompositorGeometry::desktop());
    // A focused window wholly off the desktop has an empty part on it and counts as none.
    return found && !found->isEmpty() ? found : std::nullopt;
}

std::optional<QRect> focusedInTree(const QByteArray &tree, const QRect &desktop)
{
    const QJsonDocument document = QJsonDocument::fromJson(tree);
    return document.isObject() ? focusedIn(document.object(), desktop) : std::nullopt;
}

} // namespace SwayFocus

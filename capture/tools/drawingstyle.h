#pragma once

#include <QColor>

// What new drawings take: a colour, a line width and a text size. The drawing menu holds them;
// tools read them when they make an item, and know nothing else of the menu.
class DrawingStyle {
public:
    virtual ~DrawingStyle() = default;

    virtual QColor color() const = 0;
    virtual int lineSize() const = 0;
    virtual int textSize() const = 0;
};

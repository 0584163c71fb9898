#pragma once

#include "capture/tools/toolmode.h"

#include <QList>
#include <QString>

// What the drawing menu shows of each tool and the key that chooses it in the overlay, in the
// order of the menu's buttons (three to a row).
struct ToolEntry {
    ToolMode mode;
    // The button's object name.
    const char *name;
    // In the compiled-in icons, and the size it is shown at.
    const char *icon;
    int iconSize;
    // The tooltip is the label, the key, and the hint if any: "Rectangle (R), Shift: square".
    const char *label;
    const char *hint;
    // The letter that chooses the tool while no label is being edited.
    char key;

    QString tooltip() const;
};

const QList<ToolEntry> &toolTable();

// Which size of the menu a tool draws with.
enum class SizeKind { None, Line, Text };
SizeKind sizeKind(ToolMode mode);

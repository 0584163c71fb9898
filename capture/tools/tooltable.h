#pragma once

#include "capture/tools/capturecontext.h"
#include "capture/tools/toolmode.h"

#include <QList>
#include <QString>

#include <map>

class QObject;
class ToolBase;

// Which size of the menu a tool draws with.
enum class SizeKind { None, Line, Text };

// Each tool of the overlay: what makes it, what the drawing menu shows of it and the key that
// chooses it, in the order of the menu's buttons (three to a row). A new tool is a ToolMode, a row
// here and its own files.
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
    SizeKind size;
    // A new tool of this row, owned by parent.
    ToolBase *(*make)(QObject *parent, const CaptureContext &context);

    QString tooltip() const;
};

const QList<ToolEntry> &toolTable();
// The row of mode; every ToolMode has one.
const ToolEntry &toolEntry(ToolMode mode);

// Every tool of one capture by its mode, owned by parent. The selection tool is made first: the
// others see its area through their context.
std::map<ToolMode, ToolBase *> createTools(QObject *parent, CaptureContext context);

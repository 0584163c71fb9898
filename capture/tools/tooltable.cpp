/*
 * Describes the capture's tools in one table and builds them from it. toolEntry() finds a row by
 * its mode, and createTools() calls the rows' makers, the selection tool's first, because the
 * other tools receive its highlighted area through their context.
 */
#include "capture/tools/tooltable.h"

#include "capture/tools/arrowtool.h"
#include "capture/tools/linetool.h"
#include "capture/tools/markertool.h"
#include "capture/tools/pentool.h"
#include "capture/tools/pixelatetool.h"
#include "capture/tools/pointertool.h"
#include "capture/tools/selecttool.h"
#include "capture/tools/shapetool.h"
#include "capture/tools/texttool.h"

namespace {

// A maker for the table: a Tool with the context and the row's own arguments, if any.
template <typename Tool, auto... arguments>
ToolBase *make(QObject *parent, const CaptureContext &context)
{
    // The arguments are template values, so every row's maker is a plain function of one
    // signature: make<PenTool, Stroke::Pen> returns new PenTool(parent, context, Stroke::Pen).
    return new Tool(parent, context, arguments...);
}

} // namespace

const QList<ToolEntry> &toolTable()
{
    using Outline = ShapeTool::Outline;
    using Stroke = PenTool::Stroke;
    // Built on the first call and kept, so the references toolEntry() returns stay valid.
    static const QList<ToolEntry> table = {
        {ToolMode::Pointer, "pointer", "cursor_arrow.ico", 16, "Pointer", "select and move", 'V',
         SizeKind::None, make<PointerTool>},
        {ToolMode::Selection, "selection", "screenshot2.ico", 32, "Selection", nullptr, 'S',
         SizeKind::None, make<SelectTool>},
        {ToolMode::Text, "text", "text_letter_t.ico", 16, "Text", nullptr, 'T', SizeKind::Text,
         make<TextTool>},
        {ToolMode::Line, "line", "stock_draw_line.ico", 32, "Line", nullptr, 'L', SizeKind::Line,
         make<LineTool>},
        {ToolMode::Arrow, "arrow", "stock_draw_line_ends_with_arrow.ico", 32, "Arrow", nullptr, 'A',
         SizeKind::Line, make<ArrowTool>},
        {ToolMode::Rectangle, "rectangle", "rectangle.ico", 24, "Rectangle", "Shift: square", 'R',
         SizeKind::Line, make<ShapeTool, Outline::Rectangle>},
        {ToolMode::Ellipse, "ellipse", "ellipse.ico", 24, "Ellipse", "Shift: circle", 'E',
         SizeKind::Line, make<ShapeTool, Outline::Ellipse>},
        {ToolMode::Pen, "pen", "pen.ico", 24, "Pen", nullptr, 'P', SizeKind::Line,
         make<PenTool, Stroke::Pen>},
        {ToolMode::Highlighter, "highlighter", "highlighter.ico", 24, "Highlighter",
         "Shift: straight", 'H', SizeKind::Line, make<PenTool, Stroke::Highlighter>},
        {ToolMode::Pixelate, "pixelate", "pixelate.ico", 24, "Pixelate",
         "hides what lies under it for good", 'B', SizeKind::Line, make<PixelateTool>},
        {ToolMode::Marker, "marker", "marker.ico", 24, "Numbered steps", nullptr, 'N',
         SizeKind::Line, make<MarkerTool>},
    };
    return table;
}

const ToolEntry &toolEntry(ToolMode mode)
{
    const QList<ToolEntry> &table = toolTable();
    for (const ToolEntry &entry : table) {
        if (entry.mode == mode)
            return entry;
    }
    // Every ToolMode enumerator needs a row: getting here is undefined behaviour, so a number
    // without a tool, such as 2, must not be looked up.
    Q_UNREACHABLE();
    return table.first();
}

std::map<ToolMode, ToolBase *> createTools(QObject *parent, CaptureContext context)
{
    // The cast holds as long as the Selection row makes a SelectTool.
    auto *select = static_cast<SelectTool *>(toolEntry(ToolMode::Selection).make(parent, context));
    // Tools copy the context when they are constructed, so this has to be set before the loop
    // makes the others. The caller's context stays unchanged.
    context.selection = select->highlightedArea();
    std::map<ToolMode, ToolBase *> tools{{ToolMode::Selection, select}};
    for (const ToolEntry &entry : toolTable()) {
        // A second SelectTool would put another area and size label into the scene.
        if (entry.mode != ToolMode::Selection)
            tools.emplace(entry.mode, entry.make(parent, context));
    }
    return tools;
}

QString ToolEntry::tooltip() const
{
    // The Rectangle row gives "Rectangle (R), Shift: square"; the Text row, whose hint is null,
    // gives "Text (T)".
    QString text = QStringLiteral("%1 (%2)").arg(QLatin1String(label), QChar::fromLatin1(key));
    if (hint)
        text += QStringLiteral(", ") + QLatin1String(hint);
    return text;
}

#include "capture/tools/tooltable.h"

const QList<ToolEntry> &toolTable()
{
    static const QList<ToolEntry> table = {
        {ToolMode::Pointer, "pointer", "cursor_arrow.ico", 16, "Pointer", "select and move", 'V'},
        {ToolMode::Selection, "selection", "screenshot2.ico", 32, "Selection", nullptr, 'S'},
        {ToolMode::Text, "text", "text_letter_t.ico", 16, "Text", nullptr, 'T'},
        {ToolMode::Line, "line", "stock_draw_line.ico", 32, "Line", nullptr, 'L'},
        {ToolMode::Arrow, "arrow", "stock_draw_line_ends_with_arrow.ico", 32, "Arrow", nullptr,
         'A'},
        {ToolMode::Rectangle, "rectangle", "rectangle.ico", 24, "Rectangle", "Shift: square", 'R'},
        {ToolMode::Ellipse, "ellipse", "ellipse.ico", 24, "Ellipse", "Shift: circle", 'E'},
        {ToolMode::Pen, "pen", "pen.ico", 24, "Pen", nullptr, 'P'},
        {ToolMode::Highlighter, "highlighter", "highlighter.ico", 24, "Highlighter",
         "Shift: straight", 'H'},
        {ToolMode::Pixelate, "pixelate", "pixelate.ico", 24, "Pixelate",
         "hides what lies under it for good", 'B'},
        {ToolMode::Marker, "marker", "marker.ico", 24, "Numbered steps", nullptr, 'N'},
    };
    return table;
}

SizeKind sizeKind(ToolMode mode)
{
    switch (mode) {
    case ToolMode::Pointer:
    case ToolMode::Selection:
        return SizeKind::None;
    case ToolMode::Text:
        return SizeKind::Text;
    case ToolMode::Line:
    case ToolMode::Arrow:
    case ToolMode::Rectangle:
    case ToolMode::Ellipse:
    case ToolMode::Pen:
    case ToolMode::Highlighter:
    case ToolMode::Pixelate:
    case ToolMode::Marker:
        return SizeKind::Line;
    }
    return SizeKind::None;
}

QString ToolEntry::tooltip() const
{
    QString text = QStringLiteral("%1 (%2)").arg(QLatin1String(label), QChar::fromLatin1(key));
    if (hint)
        text += QStringLiteral(", ") + QLatin1String(hint);
    return text;
}

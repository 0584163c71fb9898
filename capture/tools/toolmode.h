#pragma once

// The tools of the capture overlay by the number the overlay's setTool() takes; 2 names no tool.
enum class ToolMode : int {
    Pointer = 0,
    Selection = 1,
    Line = 3,
    Arrow = 4,
    Text = 5,
    Rectangle = 6,
    Ellipse = 7,
    Pen = 8,
    Highlighter = 9,
    Pixelate = 10,
    Marker = 11,
};

#pragma once

#include "app/mainform.h"

namespace TestSupport {

// The real main window, counting the capture cycles it is asked to run instead of running them.
// It releases and re-arms the hotkey as a whole cycle does.
class CountingMainForm : public MainForm {
public:
    using MainForm::MainForm;
    void runCaptureCycle() override
    {
        UnregisterHotkey();
        ++cycles;
        RegisterHotkey();
    }
    int cycles = 0;
};

} // namespace TestSupport

#pragma once

#include "app/mainform.h"

namespace TestSupport {

// The real main window, counting the capture cycles it is asked to run instead of running them.
class CountingMainForm : public MainForm {
public:
    using MainForm::MainForm;
    void runCaptureCycle() override { ++cycles; }
    int cycles = 0;
};

} // namespace TestSupport

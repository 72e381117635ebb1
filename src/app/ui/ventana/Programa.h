#pragma once

#include <functional>

class TfrmMain;

// The program: the application object, the toolkit's message handling, the automation
// servers and the main window, until the window closes. `alCrear` (for measurements) is
// called with the window before it is shown.
int EjecutarTrevanta(int argc, char** argv, const std::function<void(TfrmMain&)>& alCrear = {});

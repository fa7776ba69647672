// The program's windows, created once each in their order and held in their global
// instances until the program ends.
#pragma once

namespace Windows {
// MainForm, AssistentForm, PrintForm, AboutBox, RandForm, in this order. The dialogs
// belong to the main window.
void create();
// Destroys the main window and with it the dialogs; clears the global instances.
void destroy();
} // namespace Windows

// The program's printer: chosen with "Drucker einrichten..." in any window and used by
// printing and the print layout preview.
#pragma once

class QPrinter;
class QWidget;

namespace PrinterSetup {
// The current printer, for the whole program.
QPrinter &printer();
// Shows the printer setup (printer, paper, orientation); true when confirmed.
bool show(QWidget *parent);
} // namespace PrinterSetup

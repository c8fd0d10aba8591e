#pragma once
// Qt-facing: the application's printer. Include only from platform/wnd/*.cpp
// and from test mains.

#include "platform/wnd/print_port.h"

class QPrinter;

// The printer every job and preview uses, made on first use at the
// printer's own resolution. When the environment names a PDF file in
// TESSIVAL_PRINT_PDF, the printer writes that file instead, so that a
// "/p" run can print without a dialog and without a printer. The print and
// print-setup dialogs change this printer.
QPrinter& AfxGetPrinter();
// Forgets the printer; the next AfxGetPrinter makes a fresh one (tests).
void AfxResetPrinter();

#pragma once
// How a command handler runs: allocation failures inside it are reported,
// not fatal.

#include <functional>

// Runs a command handler the way the framework does: an allocation failure
// that leaves it is reported with "Out of memory." in a system-modal
// warning box and the program runs on. Returns false when it was reported.
bool AfxRunCommandHandler(const std::function<void()>& handler);
void AfxReportOutOfMemory();

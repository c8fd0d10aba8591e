#pragma once
// Text needs a QGuiApplication. Tools and tests that draw without a window
// call EnsureGuiApplication() first: it creates an offscreen one ("-platform
// offscreen") when no application exists, and lets it live until the
// process exits. With a QGuiApplication already there it does nothing; with
// a non-GUI QCoreApplication it throws std::logic_error.

void EnsureGuiApplication();

// The resolution that surfaces made without a reference surface take
// (LOGPIXELSY, and with it the pixel size of point fonts): 96 x the
// device-pixel ratio of the screen to draw for. 0 returns to the screen's.
void SetHeadlessScreenDpi(int dpi);

#pragma once
// For tools and tests that draw without a window.

// The resolution that surfaces made without a reference surface take
// (LOGPIXELSY, and with it the pixel size of point fonts): 96 x the
// device-pixel ratio of the screen to draw for. It wins over the screen the
// window layer reports; 0 returns to the screen's.
void SetHeadlessScreenDpi(int dpi);

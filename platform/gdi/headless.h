#pragma once
// For tools and tests that draw without a window.

// The resolution that surfaces made without a reference surface take
// (LOGPIXELSY, and with it the pixel size of point fonts in logical
// pixels). It wins over the screen the window layer reports; 0 returns to
// the screen's. A screen's device-pixel ratio is a scale instead
// (SetHeadlessScale below).
void SetHeadlessScreenDpi(int dpi);

// The scale that surfaces made without a reference surface take, and with
// them the bitmaps made for them: 2 draws every logical pixel as 2 x 2
// device pixels (the rules are in gdi_internal.h). 1 is one pixel per pixel.
// Throws std::invalid_argument for a scale that is not a positive number.
void SetHeadlessScale(double scale);

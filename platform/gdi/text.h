#pragma once
// Glyphs: the one thing Qt draws. Text is rendered by Qt's font engine
// straight into a RasterSurface's memory. This header shows no Qt; the
// layout rules are documented on CDC::TextOut and CDC::DrawText.
//
// Every call that draws or measures text needs a QGuiApplication and throws
// std::logic_error without one.

#include <string_view>

#include "platform/core/types.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/raster.h"

namespace text {

// The primary screen's vertical resolution in device pixels (its logical
// resolution times its device-pixel ratio), rounded; 96 when there is no
// QGuiApplication or no screen.
int ScreenLogPixelsY();
// Makes ScreenLogPixelsY answer dpi from now on, for a headless tool that
// draws what a screen of that resolution shows; 0 gives the screen's own.
void SetScreenLogPixelsY(int dpi);

// What a background-filled line needs: nullptr draws glyphs only.
using Background = const COLORREF*;

// One line with its cell's top-left corner at (x, y).
void DrawLine(raster::RasterSurface& surface, const FontSpec& font, int x, int y, std::wstring_view line,
              COLORREF color, Background background);

// The cell of one line: its advance width and its height (ascent + descent).
SIZE MeasureLine(const FontSpec& font, std::wstring_view line);

// The text laid out in rect as CDC::DrawText describes; returns its height.
int DrawBlock(raster::RasterSurface& surface, const FontSpec& font, const RECT& rect, std::wstring_view text,
              UINT format, COLORREF color, Background background);

}  // namespace text

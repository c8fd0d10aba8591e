#pragma once
// Text on a RasterSurface: lines laid out and their glyphs blended into the
// surface's memory. Faces come from fontconfig and glyphs from FreeType
// (glyph_cache.h); the layout rules are documented on CDC::TextOut and
// CDC::DrawText. Plain C++: no Qt here, and no application is needed.
//
// Safe to call from more than one thread: the fonts and glyphs are shared
// under one lock (a surface itself is not, as everywhere in this layer).

#include <string>
#include <string_view>

#include "platform/core/types.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/raster.h"

namespace text {

// The vertical resolution of the screen in device pixels, which surfaces
// made without a reference surface take: the value given to
// SetScreenLogPixelsY when one was, else the primary screen's as the window
// layer reported it with SetPrimaryScreenLogPixelsY, else 96.
int ScreenLogPixelsY();
// Makes ScreenLogPixelsY answer dpi from now on, whatever the screen, for a
// headless tool that draws what a screen of that resolution shows; 0 gives
// the screen's own again.
void SetScreenLogPixelsY(int dpi);
// The window layer reports its primary screen's resolution here when the
// application starts: its logical dots per inch, rounded (96 on a usual
// screen at any device-pixel ratio: the ratio is a surface's scale, dc.h).
// 0 forgets it.
void SetPrimaryScreenLogPixelsY(int dpi);

// Text whose font cannot be had (fontconfig finds no face for its name that
// FreeType opens: no fonts installed, or only broken files) draws nothing,
// measures 0 x 0 and lays out blocks 0 high. This says why the first such
// font was not had, or "" while every font asked for was found.
std::string MissingFontReport();

// What a background-filled line needs: nullptr draws glyphs only.
using Background = const COLORREF*;

// One line with its cell's top-left corner at (x, y). Coordinates are
// logical; scale maps them to the surface's pixels and renders the glyphs at
// the scaled pixel size (the rules are in gdi_internal.h).
void DrawLine(raster::RasterSurface& surface, const FontSpec& font, int x, int y, std::wstring_view line,
              COLORREF color, Background background, double scale = 1.0);

// The cell of one line: its advance width and its height (ascent + descent).
SIZE MeasureLine(const FontSpec& font, std::wstring_view line);

// The text laid out in rect as CDC::DrawText describes; returns its height.
int DrawBlock(raster::RasterSurface& surface, const FontSpec& font, const RECT& rect, std::wstring_view text,
              UINT format, COLORREF color, Background background, double scale = 1.0);

}  // namespace text

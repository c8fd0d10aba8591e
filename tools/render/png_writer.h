#pragma once
// Writes a picture as an 8-bit RGB PNG, quickly: no row filters and the
// fastest deflate level, which for a waveform on a plain background is a
// fraction of the time of the usual settings at a few kilobytes more, and
// large pictures deflated in bands of rows on all processors at once.

#include <cstdint>
#include <string>

// pixels: height rows of width 32-bit 0xFFRRGGBB values. A regular file (or
// a new one) is written beside itself and renamed into place, so a failed
// write leaves whatever was there before; anything else (a pipe, a device)
// is written in place. Returns "" when written, otherwise why not.
// bands: how many bands of rows to deflate side by side at most; 0 is one a
// processor, at most four, and fewer where a band would be too small to
// be worth a thread.
std::string WritePng(const std::string& path, const std::uint32_t* pixels, int width, int height, int bands = 0);

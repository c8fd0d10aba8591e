#pragma once
// Qt-facing: a CDC over a QPainter, the target of a window's paint event or
// of a printed page. Drawing on it goes through an off-screen surface made
// compatible with it; BitBlt from that surface places the finished image at
// the given position in the painter's device units (one image pixel per
// device unit, unscaled). Include only from platform/ and from mains.

#include <memory>

#include "platform/gdi/dc.h"

class QPainter;

// logPixelsY: what GetDeviceCaps(LOGPIXELSY) answers on this surface.
std::unique_ptr<CDC> MakePainterDC(QPainter& painter, int logPixelsY);

#pragma once
// Qt-facing: a CDC over a QPainter, the target of a window's paint event or
// of a printed page. Drawing on it goes through an off-screen surface made
// compatible with it; BitBlt from that surface places the finished image at
// the given position in the painter's device units (one image pixel per
// device unit, unscaled). Include only from platform/ and from mains.

#include <memory>

#include "platform/gdi/dc.h"

class QPainter;

// logPixelsY: what GetDeviceCaps(LOGPIXELSY) answers on this surface. The
// painter must be active (std::logic_error otherwise) and outlive the
// surface. Each BitBlt is one QPainter::drawImage with the painter's world
// transform, opacity and composition mode set aside for the call, so the
// image lands 1:1 at (x, y) of the painter's device coordinates (for a
// QPrinter: the origin of its paint rectangle). On a raster painter (a
// window, a QImage) the image borrows the source's pixels for the call; on
// any other (the print preview, which records the page and plays it back at
// every paint, a QPicture, a PDF) it is a copy of the part placed, so the
// recording never reads a surface that was drawn over or destroyed since.
// Drawing on this surface directly, or using it as a BitBlt source, throws
// std::logic_error.
//
// deviceScale: device pixels per unit of the painter's coordinates (a
// window's device-pixel ratio). It is the surface's scale (dc.h): the
// program draws in the painter's units, its compatible surfaces and bitmaps
// hold device pixels, and a BitBlt places their pixels 1:1 on the device's
// at the device point of (x, y), so nothing is resampled.
std::unique_ptr<CDC> MakePainterDC(QPainter& painter, int logPixelsY, double deviceScale = 1.0);

// A printed page: the painter's units are the printer's dots, and the
// surface's scale is `scale` dots per unit the program draws in, so the
// picture is drawn at the printer's resolution, r times its size.
std::unique_ptr<CDC> MakePrinterDC(QPainter& painter, int logPixelsY, double scale);

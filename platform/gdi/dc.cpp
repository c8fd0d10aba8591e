/*
 * Each pen, brush, font or bitmap keeps its state in a GdiObjectData that it owns, and each CDC
 * keeps its own state in an Impl holding four selection slots and its own stock objects. Selection
 * is linked both ways: a slot points at the object, and the object's selectedIn list names every
 * surface that holds it. Because of that link, an object's destructor can put each surface back on
 * its stock object, and DeleteObject can refuse while the object is selected. Drawing calls first
 * require a memory surface, then map logical coordinates to device pixels through the scale and
 * pass the work to the raster and text layers. Pen, background and mix changes are folded into a
 * cached LineStyle by RefreshLine, so LineTo reads it as it stands.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>

#include "platform/core/exceptions.h"
#include "platform/gdi/bitmap_pixels.h"
#include "platform/gdi/gdi_internal.h"
#include "platform/gdi/headless.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/text.h"

namespace {

using raster::Mix;
using raster::ToPixel;

// Valid only with a zero top byte: anything RGB builds qualifies, CLR_INVALID (0xFFFFFFFF) does
// not.
bool ValidColor(COLORREF c) { return (c >> 24) == 0; }

void RequireColor(COLORREF c, const char* call) {
  if (!ValidColor(c)) throw std::invalid_argument(std::string(call) + ": colour with a non-zero top byte");
}

// Clamps a 64-bit sum back into int range, so 2147483000 + 1000 pins at 2147483647 instead of
// overflowing.
int Saturate(std::int64_t v) {
  return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The scale of surfaces made without a reference surface.
std::atomic<double> g_headlessScale{1.0};

}  // namespace

// ---------------------------------------------------------------------------
// Drawing objects

CGdiObject::CGdiObject() = default;

CGdiObject::~CGdiObject() {
  if (!m_data) return;
  // Deselect from every surface first: each falls back to its stock object.
  const std::vector<CDC*> surfaces = m_data->selectedIn;
  // Loops over a copy because Deselect, through SelectInto, erases each surface from selectedIn
  // while this runs; the stock object that replaces this one joins its own list.
  for (CDC* dc : surfaces) dc->Deselect(this);
}

BOOL CGdiObject::DeleteObject() {
  // Refuses for an empty object, a stock object or one still selected anywhere; otherwise the data
  // is released and the object is empty again, ready for another Create call.
  if (!m_data || m_data->stock || !m_data->selectedIn.empty()) return FALSE;
  m_data.reset();
  return TRUE;
}

bool CGdiObject::IsCreated() const { return m_data != nullptr; }

void CGdiObject::RequireEmpty(const char* call) const {
  if (m_data) throw std::logic_error(std::string(call) + " on an object that already holds one; DeleteObject first");
}

CPen::CPen(int style, int width, COLORREF color) {
  // A fresh pen holds nothing, so RequireEmpty cannot throw here; every refusal by CreatePen
  // becomes CResourceException.
  if (!CreatePen(style, width, color)) AfxThrowResourceException();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) {
  RequireEmpty("CPen::CreatePen");
  // Width 0 is accepted, and the max below stores it as 1, so widths 0 and 1 draw alike.
  if ((style != PS_SOLID && style != PS_DOT) || width < 0 || width > kMaxWidth || !ValidColor(color)) return FALSE;
  auto data = std::make_unique<GdiObjectData>();
  data->kind = GdiKind::Pen;
  data->penStyle = style;
  data->penWidth = std::max(width, 1);
  data->color = color;
  m_data = std::move(data);
  return TRUE;
}

CBrush::CBrush(COLORREF color) {
  if (!CreateSolidBrush(color)) AfxThrowResourceException();
}

BOOL CBrush::CreateSolidBrush(COLORREF color) {
  RequireEmpty("CBrush::CreateSolidBrush");
  if (!ValidColor(color)) return FALSE;
  auto data = std::make_unique<GdiObjectData>();
  data->kind = GdiKind::Brush;
  data->color = color;
  m_data = std::move(data);
  return TRUE;
}

BOOL CFont::CreatePointFont(int pointSizeTenths, LPCTSTR faceName, CDC* dc) {
  RequireEmpty("CFont::CreatePointFont");
  const std::int64_t dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : text::ScreenLogPixelsY();
  const std::int64_t scaled = dpi * pointSizeTenths;  // pixels x 720
  // dpi x tenths is the pixel height times 720; doubling it and adding 720 before dividing by 1440
  // rounds halves away from zero, and the negative branch mirrors that. At 96 dpi, 120 tenths
  // gives 11520 and (23040 + 720) / 1440 = 16; 100 tenths gives (19200 + 720) / 1440 = 13.
  const std::int64_t pixels = scaled >= 0 ? (2 * scaled + 720) / 1440 : -((-2 * scaled + 720) / 1440);
  if (pixels < 1 || pixels > kMaxPixels) return FALSE;
  auto data = std::make_unique<GdiObjectData>();
  data->kind = GdiKind::Font;
  data->font.face = (faceName && *faceName) ? faceName : kDefaultFontFace;
  data->font.pixels = static_cast<int>(pixels);
  m_data = std::move(data);
  return TRUE;
}

int CFont::CharacterHeight() const { return m_data ? m_data->font.pixels : 0; }

CString CFont::FaceName() const { return m_data ? CString(m_data->font.face) : CString(); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  RequireEmpty("CBitmap::CreateCompatibleBitmap");
  // A zero width or height passes this check and yields a surface with no pixels.
  if (!dc || !dc->IsCreated() || width < 0 || height < 0) return FALSE;
  // The pixels are the device's: width x height at the surface's scale.
  const double scale = CDCAccess::Scale(*dc);
  // Pixels are sized in device units, while the logical size is stored apart, so GetSize answers
  // the same at every scale.
  auto surface = std::make_unique<raster::RasterSurface>(gdiscale::ToDevice(width, scale), gdiscale::ToDevice(height, scale));
  auto data = std::make_unique<GdiObjectData>();
  data->kind = GdiKind::Bitmap;
  data->bitmap = std::move(surface);
  data->logicalWidth = width;
  data->logicalHeight = height;
  m_data = std::move(data);
  return TRUE;
}

CSize CBitmap::GetSize() const {
  if (!m_data) return CSize();
  return CSize(m_data->logicalWidth, m_data->logicalHeight);
}

BitmapPixels PixelsOf(const CBitmap& bitmap) {
  const GdiObjectData* data = bitmap.Data();
  if (data == nullptr || !data->bitmap) return {};
  const raster::RasterSurface& surface = *data->bitmap;
  return {surface.Bits(), surface.Width(), surface.Height()};
}

// ---------------------------------------------------------------------------
// Surfaces

struct CDC::Impl {
  // A memory surface draws into target (the selected bitmap's pixels); a
  // window or printer surface has a device and no target.
  raster::RasterSurface* target = nullptr;
  std::unique_ptr<DeviceTarget> device;
  // What GetDeviceCaps answers for LOGPIXELSX and LOGPIXELSY alike; copied at creation from the
  // reference surface or from the screen.
  int logPixelsY = 96;
  double scale = 1.0;  // logical to device pixels (gdi_internal.h)
  // Takes 64 bits so that sums such as x + width can be mapped without overflowing first.
  int Dev(std::int64_t v) const { return gdiscale::ToDevice(v, scale); }

  // A line on a scaled surface from the current position to (x, y). Its
  // run across the line covers at least the device pixels of the logical
  // pen's run at the start, D(c - b) .. D(c - b + width) - 1, so lines one
  // logical pixel apart meet without a gap whatever r is; and at least
  // round(width r) pixels, so every line of a pen is as wide.
  int ScaledLine(int x1, int y1) {
    const int x0 = Dev(x), y0 = Dev(y), dx1 = Dev(x1), dy1 = Dev(y1);
    const std::int64_t adx = std::abs(std::int64_t{dx1} - x0), ady = std::abs(std::int64_t{dy1} - y0);
    // The pen's width spreads across the device line's minor axis: across y for a line wider than
    // tall, across x otherwise.
    const std::int64_t c = adx >= ady ? y : x;  // across the major axis
    const int w = pen ? pen->Data()->penWidth : 1;
    // The logical start of the pen's run puts odd widths centred on c and the extra pixel of even
    // widths after it: width 3 at c = 10 covers 9..11, width 2 covers 10..11.
    const std::int64_t first = c - (w - 1) / 2;
    raster::LineStyle style = line;
    // The width is raised to at least the mapped run, and before counts the device pixels of that
    // run that lie ahead of c's own row or column.
    style.width = std::max(line.width, Dev(first + w) - Dev(first));
    style.before = Dev(c) - Dev(first);
    // Returns the dot phase after the line, so the next LineTo carries the pattern on.
    return target->Line(x0, y0, dx1, dy1, style, dotPhase);
  }

  int x = 0, y = 0;  // current position
  // Position in the PS_DOT pattern, carried from one LineTo to the next; MoveTo and selecting a
  // different pen set it back to 0.
  int dotPhase = 0;
  raster::LineStyle line;  // the selected pen with the background and mix in force

  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;

  // Null before setup and after DeselectAll; in between, each slot holds either a selected object
  // or this surface's stock object of that kind.
  CGdiObject* pen = nullptr;
  CGdiObject* brush = nullptr;
  CGdiObject* font = nullptr;
  CGdiObject* bitmap = nullptr;

  // Owned by the Impl, so the stock objects live and die with the surface.
  CPen stockPen;
  CBrush stockBrush;
  CFont stockFont;
  CBitmap stockBitmap;

  // The stock font and bitmap are filled straight into m_data, because CreatePointFont and
  // CreateCompatibleBitmap need a dpi and a surface; all four objects are then marked stock so
  // that DeleteObject refuses them.
  Impl() {
    stockPen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    stockBrush.CreateSolidBrush(RGB(255, 255, 255));
    auto font = std::make_unique<GdiObjectData>();
    font->kind = GdiKind::Font;
    font->font = FontSpec{kDefaultFontFace, kDefaultFontPixels};
    stockFont.m_data = std::move(font);
    auto bitmap = std::make_unique<GdiObjectData>();
    bitmap->kind = GdiKind::Bitmap;
    bitmap->bitmap = std::make_unique<raster::RasterSurface>(1, 1);
    bitmap->logicalWidth = bitmap->logicalHeight = 1;
    stockBitmap.m_data = std::move(bitmap);
    for (CGdiObject* o : {static_cast<CGdiObject*>(&stockPen), static_cast<CGdiObject*>(&stockBrush),
                          static_cast<CGdiObject*>(&stockFont), static_cast<CGdiObject*>(&stockBitmap)}) {
      o->m_data->stock = true;
    }
  }

  // Returns a reference so callers can rebind the slot itself; the Bitmap case falls out of the
  // switch to the bitmap slot.
  CGdiObject*& Slot(GdiKind kind) {
    switch (kind) {
      case GdiKind::Pen: return pen;
      case GdiKind::Brush: return brush;
      case GdiKind::Font: return font;
      case GdiKind::Bitmap: break;
    }
    return bitmap;
  }
  CGdiObject* Stock(GdiKind kind) {
    switch (kind) {
      case GdiKind::Pen: return &stockPen;
      case GdiKind::Brush: return &stockBrush;
      case GdiKind::Font: return &stockFont;
      case GdiKind::Bitmap: break;
    }
    return &stockBitmap;
  }
  // Relies on a font being selected, as it is from setup until DeselectAll.
  const FontSpec& Font() const { return font->m_data->font; }
  Mix CurrentMix() const { return rop2 == R2_MASKPEN ? Mix::Mask : Mix::Copy; }
  // Null asks the text layer for a transparent background.
  const COLORREF* TextBackground() const { return bkMode == OPAQUE ? &bkColor : nullptr; }
};

CDC::CDC() = default;

// DeleteDC returns at once when there is no surface, so an unused CDC is destroyed without effect.
CDC::~CDC() { DeleteDC(); }

// Every call that needs a surface passes through here, so use before CreateCompatibleDC or after
// DeleteDC becomes std::logic_error.
CDC::Impl& CDC::State(const char* call) const {
  if (!m_impl) throw std::logic_error(std::string("CDC::") + call + " on a CDC with no surface");
  return *m_impl;
}

CDC::Impl& CDC::Drawable(const char* call) const {
  Impl& d = State(call);
  if (!d.target) {
    throw std::logic_error(std::string("CDC::") + call +
                           " on a window or printer surface: draw on a compatible memory surface and BitBlt it");
  }
  return d;
}

// Keeps both sides of the link in step; the erase relies on this surface being in the old object's
// list, as the push_back below put it there.
void CDC::SelectInto(CGdiObject*& slot, CGdiObject* object) {
  if (slot) {
    auto& list = slot->m_data->selectedIn;
    list.erase(std::find(list.begin(), list.end(), this));
  }
  slot = object;
  if (object) object->m_data->selectedIn.push_back(this);
  // A pen change restarts the dot pattern and rebuilds the cached line; a bitmap change points
  // drawing at its pixels, or at nothing when cleared.
  if (&slot == &m_impl->pen) {
    m_impl->dotPhase = 0;
    RefreshLine();
  } else if (&slot == &m_impl->bitmap) {
    m_impl->target = object ? object->m_data->bitmap.get() : nullptr;
  }
}

void CDC::Deselect(CGdiObject* object) {
  const GdiKind kind = object->m_data->kind;
  CGdiObject*& slot = m_impl->Slot(kind);
  // Acts only when the object is the one in its kind's slot; the stock object of that kind takes
  // its place.
  if (slot == object) SelectInto(slot, m_impl->Stock(kind));
}

void CDC::DeselectAll() {
  // Clears all four slots to null, stock objects included, so no list still names this surface
  // once the Impl is gone.
  for (CGdiObject** slot : {&m_impl->pen, &m_impl->brush, &m_impl->font, &m_impl->bitmap}) {
    if (*slot) SelectInto(*slot, nullptr);
  }
}

void CDC::RefreshLine() {
  Impl& d = *m_impl;
  // Nothing to cache while no pen is selected, as during setup or DeselectAll.
  if (!d.pen) return;
  const GdiObjectData& pen = *d.pen->m_data;
  d.line.pen = ToPixel(pen.color);
  // Width and dot length are held in device pixels at this surface's scale.
  d.line.width = gdiscale::Length(pen.penWidth, d.scale);
  d.line.dotUnit = gdiscale::Length(1, d.scale);
  d.line.dotted = pen.penStyle == PS_DOT;
  d.line.opaqueGaps = d.bkMode == OPAQUE;
  d.line.gapColor = ToPixel(d.bkColor);
  d.line.mix = d.CurrentMix();
}

void CDCAccess::AttachDevice(CDC& dc, std::unique_ptr<DeviceTarget> device, int logPixelsY, double scale) {
  if (dc.m_impl) throw std::logic_error("MakePainterDC: the CDC already holds a surface");
  // The negated comparison also rejects NaN, which fails every comparison.
  if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("MakePainterDC: the scale must be a positive number");
  dc.m_impl = std::make_unique<CDC::Impl>();
  dc.m_impl->device = std::move(device);
  dc.m_impl->logPixelsY = logPixelsY;
  dc.m_impl->scale = scale;
  // The bitmap slot stays empty, so target stays null and Drawable refuses direct drawing on this
  // surface.
  dc.SelectInto(dc.m_impl->pen, &dc.m_impl->stockPen);
  dc.SelectInto(dc.m_impl->brush, &dc.m_impl->stockBrush);
  dc.SelectInto(dc.m_impl->font, &dc.m_impl->stockFont);
}

double CDCAccess::Scale(const CDC& dc) { return dc.m_impl ? dc.m_impl->scale : 1.0; }

void SetHeadlessScale(double scale) {
  if (!(scale > 0) || !std::isfinite(scale)) throw std::invalid_argument("SetHeadlessScale: the scale must be a positive number");
  g_headlessScale.store(scale);
}

BOOL CDC::CreateCompatibleDC(CDC* dc) {
  if (m_impl) throw std::logic_error("CDC::CreateCompatibleDC on a CDC that already holds a surface");
  int logPixelsY;
  double scale;
  // A null dc takes the screen's LOGPIXELSY and the headless scale; a dc with no surface fails
  // before anything is built.
  if (dc) {
    if (!dc->m_impl) return FALSE;
    logPixelsY = dc->m_impl->logPixelsY;
    scale = dc->m_impl->scale;
  } else {
    logPixelsY = text::ScreenLogPixelsY();
    scale = g_headlessScale.load();
  }
  m_impl = std::make_unique<Impl>();
  m_impl->logPixelsY = logPixelsY;
  m_impl->scale = scale;
  SelectInto(m_impl->pen, &m_impl->stockPen);
  SelectInto(m_impl->brush, &m_impl->stockBrush);
  SelectInto(m_impl->font, &m_impl->stockFont);
  // Only memory surfaces get the 1 x 1 stock bitmap, which gives target pixels until a real bitmap
  // is selected.
  SelectInto(m_impl->bitmap, &m_impl->stockBitmap);
  return TRUE;
}

BOOL CDC::DeleteDC() {
  if (!m_impl) return FALSE;
  DeselectAll();
  // The stock objects go with the surface; any other surface they were
  // selected into falls back to its own.
  m_impl.reset();
  return TRUE;
}

CPen* CDC::SelectObject(CPen* pen) {
  Impl& d = State("SelectObject");
  if (!pen || !pen->m_data) return nullptr;
  auto* old = static_cast<CPen*>(d.pen);
  // Reselecting the pen already in place skips SelectInto, so the dot phase carries on.
  if (old != pen) SelectInto(d.pen, pen);
  return old;
}

CBrush* CDC::SelectObject(CBrush* brush) {
  Impl& d = State("SelectObject");
  if (!brush || !brush->m_data) return nullptr;
  auto* old = static_cast<CBrush*>(d.brush);
  if (old != brush) SelectInto(d.brush, brush);
  return old;
}

CFont* CDC::SelectObject(CFont* font) {
  Impl& d = State("SelectObject");
  if (!font || !font->m_data) return nullptr;
  auto* old = static_cast<CFont*>(d.font);
  if (old != font) SelectInto(d.font, font);
  return old;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  Impl& d = State("SelectObject");
  // A window or printer surface refuses every bitmap.
  if (!bitmap || !bitmap->m_data || d.device) return nullptr;
  auto* old = static_cast<CBitmap*>(d.bitmap);
  // Checked before the selectedIn test, which would otherwise find this very surface in the list
  // and refuse.
  if (old == bitmap) return old;
  if (!bitmap->m_data->selectedIn.empty()) return nullptr;  // in another surface
  SelectInto(d.bitmap, bitmap);
  return old;
}

void CDC::FillSolidRect(LPCRECT rect, COLORREF color) {
  if (!rect) throw std::invalid_argument("CDC::FillSolidRect: null rectangle");
  Impl& d = Drawable("FillSolidRect");
  // Goes through SetBkColor, so an invalid colour throws before anything is filled, and later
  // dotted gaps and opaque text take this colour.
  SetBkColor(color);
  d.target->FillRect(d.Dev(rect->left), d.Dev(rect->top), d.Dev(rect->right), d.Dev(rect->bottom), ToPixel(color),
                     Mix::Copy);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF color) {
  // Edges are summed in 64 bits and saturated, so a huge cx pins right at INT_MAX.
  const RECT rect{x, y, Saturate(std::int64_t{x} + cx), Saturate(std::int64_t{y} + cy)};
  FillSolidRect(&rect, color);
}

void CDC::FillRect(LPCRECT rect, CBrush* brush) {
  if (!rect) throw std::invalid_argument("CDC::FillRect: null rectangle");
  Impl& d = Drawable("FillRect");
  // A null brush means the selected one, which a set-up surface always has.
  const CGdiObject* b = brush ? static_cast<const CGdiObject*>(brush) : d.brush;
  if (!b->Data()) throw std::invalid_argument("CDC::FillRect: the brush holds nothing");
  d.target->FillRect(d.Dev(rect->left), d.Dev(rect->top), d.Dev(rect->right), d.Dev(rect->bottom),
                     ToPixel(b->Data()->color), d.CurrentMix());
}

CPoint CDC::MoveTo(int x, int y) {
  Impl& d = State("MoveTo");
  const CPoint old(d.x, d.y);
  d.x = x;
  d.y = y;
  d.dotPhase = 0;
  return old;
}

BOOL CDC::LineTo(int x, int y) {
  Impl* d = m_impl.get();
  // Drawable is called only so that it throws its std::logic_error; the common path avoids the
  // extra calls.
  if (!d || !d->target) [[unlikely]]
    Drawable("LineTo");
  // At scale 1, logical coordinates go to the raster layer unchanged; otherwise ScaledLine maps
  // them and widens the pen so neighbouring lines meet.
  if (d->scale == 1.0) [[likely]] {
    d->dotPhase = d->target->Line(d->x, d->y, x, y, d->line, d->dotPhase);
  } else {
    d->dotPhase = d->ScaledLine(x, y);
  }
  d->x = x;
  d->y = y;
  return TRUE;
}

COLORREF CDC::SetTextColor(COLORREF color) {
  Impl& d = State("SetTextColor");
  // Checked before anything changes, so a refused colour leaves the state untouched.
  RequireColor(color, "CDC::SetTextColor");
  const COLORREF old = d.textColor;
  d.textColor = color;
  return old;
}

COLORREF CDC::SetBkColor(COLORREF color) {
  Impl& d = State("SetBkColor");
  RequireColor(color, "CDC::SetBkColor");
  const COLORREF old = d.bkColor;
  d.bkColor = color;
  // Gaps in dotted lines take the background colour, so the cached line is rebuilt.
  RefreshLine();
  return old;
}

int CDC::SetBkMode(int mode) {
  Impl& d = State("SetBkMode");
  // A mode that is not supported answers 0 and changes nothing.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  const int old = d.bkMode;
  d.bkMode = mode;
  RefreshLine();
  return old;
}

int CDC::SetROP2(int mode) {
  Impl& d = State("SetROP2");
  if (mode != R2_COPYPEN && mode != R2_MASKPEN) {
    throw std::invalid_argument("CDC::SetROP2: only R2_COPYPEN and R2_MASKPEN are supported, not " + std::to_string(mode));
  }
  const int old = d.rop2;
  d.rop2 = mode;
  RefreshLine();
  return old;
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
  Impl& d = Drawable("TextOut");
  text::DrawLine(*d.target, d.Font(), x, y, text.str(), d.textColor, d.TextBackground(), d.scale);
  return TRUE;
}

CSize CDC::GetTextExtent(const CString& text) const {
  // Needs only State, so a window or printer surface can measure too; the answer is in logical
  // units.
  const SIZE size = text::MeasureLine(State("GetTextExtent").Font(), text.str());
  return CSize(size.cx, size.cy);
}

int CDC::DrawText(const CString& text, LPRECT rect, UINT format) {
  if (!rect) throw std::invalid_argument("CDC::DrawText: null rectangle");
  Impl& d = Drawable("DrawText");
  return text::DrawBlock(*d.target, d.Font(), *rect, text.str(), format, d.textColor, d.TextBackground(), d.scale);
}

BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  Impl& d = State("BitBlt");
  if (rop != SRCCOPY) throw std::invalid_argument("CDC::BitBlt: only SRCCOPY is supported");
  if (!src) throw std::invalid_argument("CDC::BitBlt: SRCCOPY needs a source surface");
  const Impl& s = src->Drawable("BitBlt (as the source)");
  const raster::RasterSurface& from = *s.target;
  // The block in device pixels: its corners at each surface's scale, the
  // size the source's (both surfaces share a scale where the program
  // composes off-screen and copies the result).
  const std::int64_t w = std::max(width, 0), h = std::max(height, 0);
  const int sx = s.Dev(xSrc), sy = s.Dev(ySrc);
  // The source size is the difference of mapped corners, so the block follows the source's own
  // pixel grid.
  const int sw = s.Dev(std::int64_t{xSrc} + w) - sx, sh = s.Dev(std::int64_t{ySrc} + h) - sy;
  const int dx = d.Dev(x), dy = d.Dev(y);
  if (d.target) {
    d.target->Blit(dx, dy, sw, sh, from, sx, sy);
    return TRUE;
  }
  // Clip the block to the source; the device clips to itself.
  const std::int64_t x0 = std::max<std::int64_t>(sx, 0);
  const std::int64_t y0 = std::max<std::int64_t>(sy, 0);
  const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{sx} + std::max(sw, 0), from.Width());
  const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{sy} + std::max(sh, 0), from.Height());
  // When the block misses the source entirely, nothing is sent and the call still succeeds.
  if (x0 >= x1 || y0 >= y1) return TRUE;
  // The destination corner moves by as much as the source corner was clipped, computed in 64 bits
  // and saturated to int.
  d.device->PutImage(from, static_cast<int>(x0), static_cast<int>(y0), static_cast<int>(x1 - x0),
                     static_cast<int>(y1 - y0), Saturate(dx + (x0 - sx)), Saturate(dy + (y0 - sy)));
  return TRUE;
}

COLORREF CDC::GetPixel(int x, int y) const {
  const Impl& d = Drawable("GetPixel");
  // Reads the single device pixel that the logical point maps to.
  const int dx = d.Dev(x), dy = d.Dev(y);
  if (!d.target->Contains(dx, dy)) return CLR_INVALID;
  return raster::ToColorRef(d.target->At(dx, dy));
}

int CDC::GetDeviceCaps(int index) const {
  const Impl& d = State("GetDeviceCaps");
  // Both indexes answer the one stored value.
  if (index == LOGPIXELSY || index == LOGPIXELSX) return d.logPixelsY;
  throw std::invalid_argument("CDC::GetDeviceCaps: index " + std::to_string(index) + " is not supported");
}

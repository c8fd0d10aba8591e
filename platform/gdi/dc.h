#pragma once
// The drawing interface the program paints through: CDC and its drawing
// objects. Every pixel is decided by our own code: raster.h for lines,
// fills and copies, text.h for glyphs (FreeType renders their coverage).
//
// This header fixes the calls the program makes. The implementation lives
// beside it: dc.cpp (objects and surfaces), raster.h (pixels), text.h and
// glyph_cache.h (text); the window and printer surfaces are
// platform/wnd/painter_dc.h.
//
// Surfaces. CreateCompatibleDC makes a memory surface, which draws into the
// bitmap selected into it. A window or printer surface (MakePainterDC) only
// receives finished images through BitBlt and answers GetDeviceCaps; drawing
// on it directly fails with std::logic_error, as does any call on a CDC that
// holds no surface (before CreateCompatibleDC or after DeleteDC).
//
// Scale. A surface has a scale r (1 unless said otherwise): the program
// draws in logical pixels and the surface maps them to device pixels, r per
// logical pixel, by the rules in gdi_internal.h. A compatible surface takes
// the scale of the surface it is made from (the headless one, headless.h,
// when that is null), a bitmap made for it has round(width r) x
// round(height r) pixels, and GetTextExtent and GetDeviceCaps answer in
// logical terms, the same at every r. At r = 1 nothing is mapped.
//
// A new surface holds stock objects, returned by the first SelectObject of
// each kind: a solid black pen of width 1, a white brush, the default font
// and (memory surfaces) a 1 x 1 bitmap. Its text colour is black, its
// background colour white, its background mode OPAQUE and its mix
// R2_COPYPEN; the current position is (0, 0).
//
// Lifetime. An object destroyed while it is selected is first deselected:
// the surface falls back to its stock object of that kind, so a paint left
// by an exception releases everything whatever order its locals go in.
// DeleteObject refuses (FALSE) while the object is selected or for a stock
// object. DeleteDC deselects everything and releases the surface.

#include <memory>

#include "platform/core/cstring.h"
#include "platform/core/object.h"
#include "platform/core/types.h"

// Pen styles.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DOT = 2;
// Background modes.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// Mix modes.
inline constexpr int R2_MASKPEN = 9;
inline constexpr int R2_COPYPEN = 13;
// Block copy.
inline constexpr DWORD SRCCOPY = 0x00CC0020;
// DrawText flags.
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_SINGLELINE = 0x0020;
// Device capabilities.
inline constexpr int LOGPIXELSX = 88;
inline constexpr int LOGPIXELSY = 90;
inline constexpr BYTE DEFAULT_CHARSET = 1;
// GetPixel outside the surface.
inline constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

class CDC;
struct GdiObjectData;

// Base of pens, brushes, fonts and bitmaps. The owner's destructor releases
// whatever the object still holds.
class CGdiObject : public CObject {
 public:
  CGdiObject();
  ~CGdiObject() override;
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;
  BOOL DeleteObject();
  bool IsCreated() const;
  // Implementation detail shared with CDC.
  GdiObjectData* Data() const { return m_data.get(); }

 protected:
  // Creating over an object that still holds one is a programming error
  // (std::logic_error): DeleteObject first.
  void RequireEmpty(const char* call) const;

  std::unique_ptr<GdiObjectData> m_data;

 private:
  friend class CDC;
};

// A pen cannot be made (CreatePen gives FALSE, the constructor throws
// CResourceException) for a style other than PS_SOLID and PS_DOT, a width
// below 0 or above kMaxWidth, or a colour with anything in its top byte.
// Width 0 draws like width 1.
class CPen : public CGdiObject {
 public:
  static constexpr int kMaxWidth = 1024;
  CPen() = default;
  // Throws CResourceException when the pen cannot be made.
  CPen(int style, int width, COLORREF color);
  BOOL CreatePen(int style, int width, COLORREF color);
};

// A brush cannot be made for a colour with anything in its top byte.
class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);  // throws CResourceException on failure
  BOOL CreateSolidBrush(COLORREF color);
};

// The default font of a new surface, used by text drawn with no font
// selected: "Arial" (Liberation Sans through fontconfig) with a character
// height of 14 pixels, whose cell (ascent + descent) is 16 pixels high, so a
// line of text drawn at y - 8 stands centred on row y.
inline constexpr const wchar_t* kDefaultFontFace = L"Arial";
inline constexpr int kDefaultFontPixels = 14;

class CFont : public CGdiObject {
 public:
  static constexpr int kMaxPixels = 4096;
  // Character height in pixels: round(LOGPIXELSY x tenths / 720), halves
  // away from zero, with dc's LOGPIXELSY, or the screen's when dc is null
  // (96 where there is no screen): 120 gives 16 pixels at 96 dpi, 100 gives
  // 13. FALSE when that height is below 1 or above kMaxPixels. An empty or
  // null face gives kDefaultFontFace. Weight normal, not italic; glyphs the
  // face lacks (Chinese in "Arial") come from a fallback font.
  BOOL CreatePointFont(int pointSizeTenths, LPCTSTR faceName, CDC* dc = nullptr);
  // The character height in pixels and the face asked for; 0 and empty
  // while the font holds nothing.
  int CharacterHeight() const;
  CString FaceName() const;
};

class CBitmap : public CGdiObject {
 public:
  // A width x height image, all black, in the one format every surface here
  // has (32-bit colour). FALSE when dc is null or holds no surface or a size
  // is negative; width or height 0 gives an image with no pixels. Throws
  // CMemoryException for more than 2^28 pixels and std::bad_alloc when the
  // system refuses the memory.
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  // The size given at creation; (0, 0) while the bitmap holds nothing.
  CSize GetSize() const;
};

class CDC : public CObject {
 public:
  CDC();
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // An off-screen surface compatible with dc (or with the screen when null):
  // it takes dc's LOGPIXELSY. FALSE when dc holds no surface.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  bool IsCreated() const { return m_impl != nullptr; }

  // Each returns the object replaced, or nullptr (nothing changes) for a
  // null object or one that holds nothing. A bitmap goes only into a memory
  // surface and into one surface at a time.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);

  // Fills with one colour and leaves that colour as the background colour.
  // Same edges as FillRect; the mix does not apply: the pixels become the
  // colour.
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  // Fills left column and top row in, right column and bottom row out,
  // combining the brush colour with the surface under the current mix
  // (R2_MASKPEN: each pixel becomes pixel AND colour). A null brush means
  // the selected one. A rectangle with right <= left or bottom <= top fills
  // nothing.
  void FillRect(LPCRECT rect, CBrush* brush);

  // Returns the previous current position. Restarts the dot pattern.
  CPoint MoveTo(int x, int y);
  // Draws from the current position to (x, y) with the selected pen under
  // the current mix, leaving (x, y) itself out, and makes (x, y) the
  // current position: MoveTo(0, 0), LineTo(3, 0) sets x = 0, 1, 2. The
  // pixel rules (slopes, the dot pattern, wide pens) are in raster.h.
  // PS_DOT: 3 dots, 3 gaps; the gaps take the background colour while the
  // background mode is OPAQUE and are left alone while it is TRANSPARENT.
  // Width 2: a horizontal line on row y covers rows y and y + 1.
  BOOL LineTo(int x, int y);

  // Each returns the previous value. Colours with anything in their top
  // byte are refused (std::invalid_argument). SetBkMode answers 0 for a mode
  // other than TRANSPARENT and OPAQUE; SetROP2 supports R2_COPYPEN and
  // R2_MASKPEN and throws std::invalid_argument for any other mix.
  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  int SetROP2(int mode);

  // Text is rendered into the surface in the text colour, antialiased
  // (each edge pixel mixes the text colour with what lies under it), with
  // the selected font: its face as fontconfig matches the name, and for
  // characters that face lacks the first face in fontconfig's order that
  // has them. With the background mode OPAQUE each line's cell (advance
  // width x ascent + descent of the matched face) is first filled with the
  // background colour. The mix does not apply to text. No application or
  // window system is needed.
  //
  // TextOut: one line whose cell has its top-left corner at (x, y): the
  // top of the ascent on row y.
  BOOL TextOut(int x, int y, const CString& text);
  // The text broken into lines at each line feed (a carriage return before
  // it is dropped), the first line's cell at rect's top, each further line
  // one cell height (ascent + descent) lower, clipped to rect. DT_CENTER
  // puts each line at left + (width - line width) / 2, rounded down.
  // DT_VCENTER acts only with DT_SINGLELINE, which draws the whole text as
  // one line centred vertically the same way. Other flags are not supported
  // (std::invalid_argument). Returns the height of the text drawn.
  int DrawText(const CString& text, LPRECT rect, UINT format);
  // The cell TextOut would give the text in the selected font: its advance
  // width and its height (ascent + descent). "0:00" in the default font is
  // 27 x 16.
  CSize GetTextExtent(const CString& text) const;

  // SRCCOPY only (other operations throw std::invalid_argument); src must
  // be a memory surface. Onto a memory surface: copies the pixels that lie
  // inside both surfaces unchanged. Onto a window or printer surface: draws
  // the block at (x, y) in its device units, one pixel per unit, in one go.
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
  // The pixel at (x, y) of a memory surface, CLR_INVALID outside it.
  COLORREF GetPixel(int x, int y) const;
  // LOGPIXELSY (and LOGPIXELSX, the same value); any other index throws
  // std::invalid_argument.
  int GetDeviceCaps(int index) const;

 private:
  friend class CGdiObject;
  friend struct CDCAccess;
  struct Impl;

  Impl& State(const char* call) const;
  Impl& Drawable(const char* call) const;
  void SelectInto(CGdiObject*& slot, CGdiObject* object);
  void Deselect(CGdiObject* object);
  void DeselectAll();
  void RefreshLine();

  std::unique_ptr<Impl> m_impl;
};

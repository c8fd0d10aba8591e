#pragma once
// The drawing interface the program paints through: CDC and its drawing
// objects. Every pixel is decided by our own raster code (raster.h); Qt
// only renders glyphs into our buffer.
//
// This header fixes the calls the program makes. The implementation lives
// beside it (memory, window and printer surfaces).

#include <memory>

#include "platform/core/cstring.h"
#include "platform/core/seam.h"
#include "platform/core/types.h"
#include "platform/wnd/window.h"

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

class CDC;
class RasterSurface;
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
  std::unique_ptr<GdiObjectData> m_data;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  // Throws CResourceException when the pen cannot be made.
  CPen(int style, int width, COLORREF color);
  BOOL CreatePen(int style, int width, COLORREF color);
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color);  // throws CResourceException on failure
  BOOL CreateSolidBrush(COLORREF color);
};

class CFont : public CGdiObject {
 public:
  // Character height in pixels: round(LOGPIXELSY x tenths / 720), with the
  // screen's LOGPIXELSY when dc is null (96 where there is no screen).
  BOOL CreatePointFont(int pointSizeTenths, LPCTSTR faceName, CDC* dc = nullptr);
};

class CBitmap : public CGdiObject {
 public:
  // A width x height image in the colour format of dc's target.
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
};

class CDC : public CObject {
 public:
  CDC();
  ~CDC() override;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // An off-screen surface compatible with dc (or with the screen when null).
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);

  // Fills with one colour and leaves that colour as the background colour.
  void FillSolidRect(LPCRECT rect, COLORREF color);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF color);
  // Fills left column and top row in, right column and bottom row out,
  // combining the brush colour with the surface under the current mix.
  void FillRect(LPCRECT rect, CBrush* brush);

  CPoint MoveTo(int x, int y);
  // Draws from the current position to (x, y), leaving (x, y) itself out,
  // and makes (x, y) the current position.
  BOOL LineTo(int x, int y);

  COLORREF SetTextColor(COLORREF color);
  COLORREF SetBkColor(COLORREF color);
  int SetBkMode(int mode);
  int SetROP2(int mode);

  BOOL TextOut(int x, int y, const CString& text);
  int DrawText(const CString& text, LPRECT rect, UINT format);

  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
  COLORREF GetPixel(int x, int y) const;
  int GetDeviceCaps(int index) const;
};

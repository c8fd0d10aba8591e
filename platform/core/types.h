/*
 * Fixed-width integer aliases give each scalar the same size on every platform. A COLORREF packs
 * three 8-bit channels: RGB builds one and GetRValue, GetGValue and GetBValue take it apart again.
 * CPoint, CSize and CRect derive from the plain POINT, SIZE and RECT aggregates, zero themselves
 * when default-built and compare member by member, so a CRect can be passed wherever an LPCRECT is
 * wanted. The remaining constants name message-box styles and answers, pointer key-state bits and
 * key codes.
 */
#pragma once
// Scalar types, points, sizes, rectangles and colours as the program uses
// them. Plain C++: nothing here knows about windows or Qt.

#include <cstdint>

using BOOL = std::int32_t;  // stored as a 32-bit integer, 0 or 1
inline constexpr BOOL TRUE = 1;
inline constexpr BOOL FALSE = 0;

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using LONG = std::int32_t;
using INT_PTR = std::intptr_t;
using UINT_PTR = std::uintptr_t;
using LPARAM = std::intptr_t;
using WPARAM = std::uintptr_t;
using LRESULT = std::intptr_t;
using LPCTSTR = const wchar_t*;
using LPTSTR = wchar_t*;
using TCHAR = wchar_t;

// 0x00BBGGRR: red in the low byte.
using COLORREF = std::uint32_t;
// Each channel is masked to its low 8 bits before shifting, so an out-of-range value wraps instead
// of spilling into the next channel: RGB(256, 0, 0) gives 0 and RGB(-1, 0, 0) gives 0xFF; the top
// byte always stays zero.
constexpr COLORREF RGB(int r, int g, int b) {
  return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
// Undoes RGB for any value it builds, so GetGValue(RGB(10, 20, 30)) is 20; bits in the top byte
// are ignored.
constexpr int GetRValue(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GetGValue(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int GetBValue(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct POINT {
  LONG x;
  LONG y;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
using LPRECT = RECT*;
using LPCRECT = const RECT*;

class CPoint : public POINT {
 public:
  // Default construction zeroes both coordinates, whereas a bare POINT left default-initialised at
  // block scope holds indeterminate values.
  constexpr CPoint() : POINT{0, 0} {}
  constexpr CPoint(int x0, int y0) : POINT{x0, y0} {}
  constexpr CPoint(POINT p) : POINT(p) {}
  friend constexpr bool operator==(const CPoint& a, const CPoint& b) { return a.x == b.x && a.y == b.y; }
};

class CSize : public SIZE {
 public:
  constexpr CSize() : SIZE{0, 0} {}
  constexpr CSize(int cx0, int cy0) : SIZE{cx0, cy0} {}
  friend constexpr bool operator==(const CSize& a, const CSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

class CRect : public RECT {
 public:
  constexpr CRect() : RECT{0, 0, 0, 0} {}
  constexpr CRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  constexpr CRect(const RECT& r) : RECT(r) {}
  // Width and height wrap in 32 bits like the values they come from.
  constexpr int Width() const { return static_cast<int>(static_cast<std::uint32_t>(right) - static_cast<std::uint32_t>(left)); }
  constexpr int Height() const { return static_cast<int>(static_cast<std::uint32_t>(bottom) - static_cast<std::uint32_t>(top)); }
  // Decided by comparison rather than through the wrapping Width and Height, so CRect(5, 5, 5, 9)
  // and CRect(9, 0, 5, 4) are both empty.
  constexpr bool IsRectEmpty() const { return right <= left || bottom <= top; }
  friend constexpr bool operator==(const CRect& a, const CRect& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }
};

// Message boxes.
inline constexpr UINT MB_OK = 0x0000;
// Button sets take the low nibble and icons the bits in MB_ICONMASK, so a style ORs one of each:
// MB_YESNO | MB_ICONQUESTION is 0x0024.
inline constexpr UINT MB_OKCANCEL = 0x0001;
inline constexpr UINT MB_YESNO = 0x0004;
inline constexpr UINT MB_ICONHAND = 0x0010;
inline constexpr UINT MB_ICONQUESTION = 0x0020;
inline constexpr UINT MB_ICONEXCLAMATION = 0x0030;
inline constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr UINT MB_ICONASTERISK = 0x0040;
inline constexpr UINT MB_ICONMASK = 0x00F0;
inline constexpr UINT MB_SYSTEMMODAL = 0x1000;
// The button codes a message box returns; IDOK and IDCANCEL also answer the file, print and modal
// dialogs of the dialog seam.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// Pointer key-state flags.
inline constexpr UINT MK_LBUTTON = 0x0001;
// Each flag is its own bit, so buttons and keys held together share one mask: MK_LBUTTON |
// MK_SHIFT is 0x0005.
inline constexpr UINT MK_RBUTTON = 0x0002;
inline constexpr UINT MK_SHIFT = 0x0004;
inline constexpr UINT MK_CONTROL = 0x0008;
inline constexpr UINT MK_MBUTTON = 0x0010;

// Virtual-key codes.
inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_SHIFT = 0x10;
inline constexpr UINT VK_CONTROL = 0x11;
inline constexpr UINT VK_MENU = 0x12;
inline constexpr UINT VK_CAPITAL = 0x14;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;
inline constexpr UINT VK_PRIOR = 0x21;
inline constexpr UINT VK_NEXT = 0x22;
inline constexpr UINT VK_END = 0x23;
inline constexpr UINT VK_HOME = 0x24;
inline constexpr UINT VK_LEFT = 0x25;
inline constexpr UINT VK_UP = 0x26;
inline constexpr UINT VK_RIGHT = 0x27;
inline constexpr UINT VK_DOWN = 0x28;
inline constexpr UINT VK_INSERT = 0x2D;
inline constexpr UINT VK_DELETE = 0x2E;
inline constexpr UINT VK_APPS = 0x5D;
inline constexpr UINT VK_ADD = 0x6B;
inline constexpr UINT VK_SUBTRACT = 0x6D;
inline constexpr UINT VK_F1 = 0x70;
inline constexpr UINT VK_F6 = 0x75;
inline constexpr UINT VK_F10 = 0x79;
inline constexpr UINT VK_NUMLOCK = 0x90;
inline constexpr UINT VK_SCROLL = 0x91;
inline constexpr UINT VK_OEM_PLUS = 0xBB;
inline constexpr UINT VK_OEM_MINUS = 0xBD;

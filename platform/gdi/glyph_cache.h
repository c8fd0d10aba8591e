#pragma once
// Fonts and glyphs for text.cpp: fontconfig finds the face a FontSpec names
// (and, character by character, a fallback face for what it lacks);
// FreeType loads and renders the glyphs. Everything found or rendered is
// kept for the life of the process.
//
// Thread safety: all of it is guarded by one mutex. Take Lock() and keep it
// while a Font, a GlyphRef or a Bitmap from here is in use.
//
// The numbers are those of Qt's FreeType engine with the desktop's usual
// settings (slight hinting, grayscale antialiasing), so that text keeps the
// cells and the positions it had when Qt drew it:
// - ascent and descent: the face's ascender and descender scaled to the
//   pixel size in 26.6 fixed point, each rounded to whole pixels, halves up;
//   the line cell is their sum. Liberation Sans at 14 pixels: 13 + 3.
// - advances: the glyph's unhinted advance in 26.6 (FreeType's linear
//   advance, truncated to 1/64 pixel), summed along the line together with
//   the face's kerning between neighbouring glyphs of the same face; a
//   line's width is that sum rounded to whole pixels, halves up.
// - glyphs: loaded with light hinting (vertical only) and rendered in 256
//   levels of coverage, with the pen's fraction of a pixel quantised to
//   quarters (see Quarter()).
// There is no shaping beyond that: kerning comes from the face's 'kern'
// table only, so a face that kerns through OpenType positioning alone
// (WenQuanYi Micro Hei for Latin letters) is not kerned, and nothing is
// joined into ligatures (DejaVu Sans "ff"). Neither touches Liberation Sans
// or the Chinese the program draws in it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gdi/gdi_internal.h"

namespace glyphs {

// 26.6 fixed point: 1/64 pixel.
using Fixed = std::int64_t;

class Face;

// A character as one face draws it.
struct GlyphRef {
  Face* face = nullptr;
  std::uint32_t index = 0;  // the glyph in face; 0 is its missing-glyph box
  Fixed advance = 0;
};

// A rendered glyph: coverage 0 .. 255 row by row, width bytes a row. Drawn
// with the pen in pixel column x on a line whose baseline is row b (the
// first row below the ink of a capital), its top-left pixel is at
// (x + left, b - top).
struct Bitmap {
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  const std::uint8_t* coverage = nullptr;
};

// The sub-pixel position the glyph at pen position `pen` is rendered at:
// 0 .. 4 quarters of a pixel to the right of the pen's whole pixel. The
// fraction is taken plus 1/64 and then rounded down to a quarter, so 15/64
// already counts as a quarter; 63/64 gives 4, a whole pixel.
inline int Quarter(Fixed pen) {
  const Fixed fraction = pen & 63;
  return fraction == 0 ? 0 : static_cast<int>((fraction + 1) >> 4);
}

// One face name at one pixel size: the face fontconfig matches for it and
// the fallback faces its characters need, with their metrics.
class Font {
 public:
  explicit Font(const FontSpec& request);
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  ~Font();

  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }
  int Height() const { return m_ascent + m_descent; }

  // The glyph for c: from the matched face when it has one, else from the
  // first face in fontconfig's order for this name that has it, else the
  // matched face's missing-glyph box.
  const GlyphRef& Lookup(char32_t c);

  // Walks a line from pen position 0: calls f(glyph, pen) for each
  // character, then returns the pen position after the last one (the
  // line's advance in 26.6).
  template <typename F>
  Fixed Walk(std::wstring_view line, F&& f) {
    Fixed pen = 0;
    const GlyphRef* previous = nullptr;
    for (wchar_t c : line) {
      const GlyphRef& glyph = Lookup(static_cast<char32_t>(c));
      if (previous) pen += Kerning(*previous, glyph);
      f(glyph, pen);
      pen += glyph.advance;
      previous = &glyph;
    }
    return pen;
  }

  // The pixel width of a line: its advance rounded, halves up.
  static std::int64_t Pixels(Fixed advance) { return (advance + 32) >> 6; }

  // The glyph rendered quarter quarters of a pixel right of a whole pixel
  // (0 .. 4). Valid until the next Render call.
  static Bitmap Render(const GlyphRef& glyph, int quarter);
  // Whether the glyph's ink, drawn with its pen at pixel column penX and
  // baseline row baseline, could reach into the columns left .. right - 1
  // and rows top .. bottom - 1 (from the face's bounding box, so without
  // rendering it).
  static bool MayReach(const GlyphRef& glyph, std::int64_t penX, std::int64_t baseline, std::int64_t left,
                       std::int64_t top, std::int64_t right, std::int64_t bottom);

  // Whether the matched face came from the cache of fontconfig's answers
  // (fontanswers), without asking fontconfig.
  bool FromCache() const { return m_fromCache; }

 private:
  static Fixed Kerning(const GlyphRef& left, const GlyphRef& right);
  GlyphRef Resolve(char32_t c);
  void Match();                 // asks fontconfig for the candidates
  Face* FaceAt(std::size_t i);  // opens candidate i on first use

  int m_pixels;
  std::string m_family;  // UTF-8
  bool m_fromCache = false;
  bool m_matched = false;      // whether fontconfig's candidates are there
  std::size_t m_primaryAt = 0;  // the matched face's candidate
  int m_ascent = 0;
  int m_descent = 0;
  struct Candidates;  // fontconfig's faces for the name, best first
  std::unique_ptr<Candidates> m_candidates;
  std::vector<Face*> m_faces;  // one a candidate: null until opened or where it failed
  std::vector<bool> m_opened;
  Face* m_primary = nullptr;   // the first candidate that opens: the matched face
  std::array<GlyphRef, 128> m_ascii{};
  std::array<bool, 128> m_asciiKnown{};
  std::unordered_map<char32_t, GlyphRef> m_other;
};

// The one lock over everything here.
std::unique_lock<std::mutex> Lock();

// The font for the request (face name and pixel size), found on first use
// and kept; nullptr when fontconfig finds no face for it that FreeType opens
// (no fonts installed, or only broken files), and from then on. Call with
// the lock held.
Font* Find(const FontSpec& request);

// Why the first font that could not be had was not, or "" while every font
// asked for was found. Call with the lock held.
std::string MissingFontReport();

// Whether this process has needed fontconfig yet. Call with the lock held.
bool FontconfigStarted();

}  // namespace glyphs

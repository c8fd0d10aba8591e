#include "platform/gdi/glyph_cache.h"

#include "platform/core/cstring.h"
#include "platform/gdi/font_answers.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>

static_assert(sizeof(wchar_t) == 4, "text takes each wchar_t for one Unicode character");

namespace glyphs {

namespace {

// Slight hinting, as the desktop's fontconfig asks for: FreeType's light
// mode moves outlines vertically only and leaves the advances alone.
constexpr FT_Int32 kLoadFlags = FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT;

// Rendered glyphs are kept until they take this much memory; then all of
// them are dropped and rendering starts over (only huge sizes get there).
constexpr std::size_t kBitmapBudget = std::size_t{64} << 20;

// Rounds a 26.6 value down or up to whole pixels.
std::int64_t Floor(Fixed v) { return v >> 6; }
std::int64_t Ceil(Fixed v) { return (v + 63) >> 6; }

struct StoredBitmap {
  int left = 0, top = 0, width = 0, rows = 0;
  std::vector<std::uint8_t> coverage;
};

}  // namespace

// One font file at one pixel size, with the glyphs rendered from it.
class Face {
 public:
  Face(FT_Face face, int pixels) : m_face(face) {
    if (FT_New_Size(face, &m_size) != 0) throw std::runtime_error("FreeType: cannot make a size");
    FT_Activate_Size(m_size);
    FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixels));
    const FT_Fixed yScale = m_size->metrics.y_scale;
    const FT_Fixed xScale = m_size->metrics.x_scale;
    m_ascent = static_cast<int>((FT_MulFix(face->ascender, yScale) + 32) >> 6);
    m_descent = static_cast<int>((FT_MulFix(-face->descender, yScale) + 32) >> 6);
    m_kerning = FT_HAS_KERNING(face) && face->units_per_EM > 0;
    if (m_kerning) m_kernScale = (std::int64_t{pixels} * 64 * 65536) / face->units_per_EM;
    m_scalable = FT_IS_SCALABLE(face);
    if (m_scalable) {
      // The face's bounding box, widened by what hinting and the quarter
      // pixel can move an outline, and by one more pixel to be safe.
      m_inkLeft = Floor(FT_MulFix(face->bbox.xMin, xScale)) - 2;
      m_inkRight = Ceil(FT_MulFix(face->bbox.xMax, xScale)) + 3;
      m_inkTop = Ceil(FT_MulFix(face->bbox.yMax, yScale)) + 2;
      m_inkBottom = Floor(FT_MulFix(face->bbox.yMin, yScale)) - 2;
    }
  }
  ~Face() { FT_Done_Size(m_size); }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  int Ascent() const { return m_ascent; }
  int Descent() const { return m_descent; }

  std::uint32_t CharIndex(char32_t c) const { return FT_Get_Char_Index(m_face, c); }

  Fixed Advance(std::uint32_t index) {
    FT_Activate_Size(m_size);
    if (FT_Load_Glyph(m_face, index, kLoadFlags) != 0) return 0;
    return m_face->glyph->linearHoriAdvance >> 10;  // 16.16 to 26.6, truncated
  }

  Fixed Kerning(std::uint32_t left, std::uint32_t right) const {
    if (!m_kerning) return 0;
    FT_Vector k{};
    if (FT_Get_Kerning(m_face, left, right, FT_KERNING_UNSCALED, &k) != 0 || k.x == 0) return 0;
    // Font units to 26.6 at this size, rounded to the nearest 1/64, halves up.
    return (std::int64_t{k.x} * m_kernScale + 32768) >> 16;
  }

  bool MayReach(std::int64_t penX, std::int64_t baseline, std::int64_t left, std::int64_t top, std::int64_t right,
                std::int64_t bottom) const {
    if (!m_scalable) return true;
    return penX + m_inkLeft < right && penX + m_inkRight > left && baseline - m_inkTop < bottom &&
           baseline - m_inkBottom > top;
  }

  // Renders into the cache (see Font::Render); nullptr when FreeType fails.
  const StoredBitmap* Render(FT_Library library, std::uint32_t index, int quarter, std::size_t& bytes);
  void DropBitmaps() { m_bitmaps.clear(); }

 private:
  FT_Face m_face;
  FT_Size m_size = nullptr;
  int m_ascent = 0, m_descent = 0;
  bool m_kerning = false;
  std::int64_t m_kernScale = 0;  // 26.6 per font unit, in 16.16
  bool m_scalable = false;
  std::int64_t m_inkLeft = 0, m_inkRight = 0, m_inkTop = 0, m_inkBottom = 0;
  std::unordered_map<std::uint64_t, StoredBitmap> m_bitmaps;  // glyph index x 8 + quarter
};

const StoredBitmap* Face::Render(FT_Library library, std::uint32_t index, int quarter, std::size_t& bytes) {
  const std::uint64_t key = (std::uint64_t{index} << 3) | static_cast<std::uint64_t>(quarter);
  if (auto it = m_bitmaps.find(key); it != m_bitmaps.end()) return &it->second;

  FT_Activate_Size(m_size);
  if (FT_Load_Glyph(m_face, index, kLoadFlags) != 0) return nullptr;
  FT_GlyphSlot slot = m_face->glyph;
  if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
    FT_Outline_Translate(&slot->outline, quarter * 16, 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
  } else if (slot->format != FT_GLYPH_FORMAT_BITMAP) {
    return nullptr;
  }

  StoredBitmap out;
  out.left = slot->bitmap_left;
  out.top = slot->bitmap_top;
  const FT_Bitmap& source = slot->bitmap;
  if (source.pixel_mode == FT_PIXEL_MODE_GRAY && source.num_grays == 256) {
    out.width = static_cast<int>(source.width);
    out.rows = static_cast<int>(source.rows);
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows));
    for (int r = 0; r < out.rows; ++r) {
      std::memcpy(out.coverage.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.width),
                  source.buffer + static_cast<std::ptrdiff_t>(r) * source.pitch, static_cast<std::size_t>(out.width));
    }
  } else {
    // A face's own bitmaps (one bit a pixel, or fewer levels): to 0 .. 255.
    FT_Bitmap gray;
    FT_Bitmap_Init(&gray);
    if (FT_Bitmap_Convert(library, &source, &gray, 1) != 0) {
      FT_Bitmap_Done(library, &gray);
      return nullptr;
    }
    const int levels = gray.num_grays > 1 ? gray.num_grays - 1 : 1;
    out.width = static_cast<int>(gray.width);
    out.rows = static_cast<int>(gray.rows);
    out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.rows));
    for (int r = 0; r < out.rows; ++r) {
      for (int c = 0; c < out.width; ++c) {
        const int v = gray.buffer[static_cast<std::ptrdiff_t>(r) * gray.pitch + c];
        out.coverage[static_cast<std::size_t>(r) * static_cast<std::size_t>(out.width) + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>(std::min(255, v * 255 / levels));
      }
    }
    FT_Bitmap_Done(library, &gray);
  }
  bytes += out.coverage.size() + sizeof(StoredBitmap);
  return &m_bitmaps.emplace(key, std::move(out)).first->second;
}

namespace {

// Looks a font up by face name and size without making a string.
struct FontKey {
  std::wstring face;
  int pixels;
};
struct FontKeyView {
  std::wstring_view face;
  int pixels;
};
struct FontKeyLess {
  using is_transparent = void;
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    if (a.pixels != b.pixels) return a.pixels < b.pixels;
    return std::wstring_view(a.face) < std::wstring_view(b.face);
  }
};

struct Library {
  std::mutex mutex;
  FT_Library freetype = nullptr;
  std::map<std::pair<std::string, int>, FT_Face> files;             // path, index in the file
  std::map<std::tuple<std::string, int, int>, std::unique_ptr<Face>> faces;  // path, index, pixels
  std::map<FontKey, std::unique_ptr<Font>, FontKeyLess> fonts;
  // The font of the previous call, which labels ask for again.
  Font* last = nullptr;
  const FontKey* lastKey = nullptr;
  std::size_t bitmapBytes = 0;
  // Why the first font that could not be had was not: "" while every font
  // asked for was found.
  std::string missing;
  // Why no font at all can be had, when FreeType cannot start.
  std::string broken;
  std::string freetypeVersion;
  // Fontconfig loads its configuration on first need: a font whose answer
  // is cached does without it.
  bool fontconfigTried = false;
  bool fontconfigStarted = false;
  // What the answers depended on when fontconfig loaded its configuration.
  std::string startContext;

  Library() {
    if (FT_Init_FreeType(&freetype) != 0) {
      broken = "FreeType cannot start";
      return;
    }
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(freetype, &major, &minor, &patch);
    freetypeVersion = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  }

  // Whether fontconfig has its configuration, loading it on the first call.
  bool Fontconfig() {
    if (!fontconfigTried) {
      fontconfigTried = true;
      startContext = fontanswers::Context(freetypeVersion);
      fontconfigStarted = FcInit() == FcTrue;
    }
    return fontconfigStarted;
  }

  // The face at path (index in the file) at this size; nullptr when
  // FreeType cannot open it.
  Face* Open(const std::string& path, int index, int pixels) {
    const auto key = std::make_tuple(path, index, pixels);
    if (auto it = faces.find(key); it != faces.end()) return it->second.get();
    FT_Face file = nullptr;
    if (auto it = files.find({path, index}); it != files.end()) {
      file = it->second;
    } else {
      if (FT_New_Face(freetype, path.c_str(), index, &file) != 0) file = nullptr;
      files.emplace(std::make_pair(path, index), file);
    }
    std::unique_ptr<Face> face;
    try {
      if (file) face = std::make_unique<Face>(file, pixels);
    } catch (const std::runtime_error&) {
      // A face FreeType cannot size is one that does not open.
    }
    return faces.emplace(key, std::move(face)).first->second.get();
  }
};

// Made on first use and never destroyed: text may be drawn until the
// process ends, and what fontconfig and FreeType hold stays reachable.
Library& Lib() {
  static Library* library = new Library;
  return *library;
}

}  // namespace

// Fontconfig's faces for a name, best first, each with the characters it
// covers.
struct Font::Candidates {
  struct Entry {
    std::string path;
    int index = 0;
    const FcCharSet* charset = nullptr;  // owned by set
  };
  FcFontSet* set = nullptr;
  std::vector<Entry> entries;
  ~Candidates() {
    if (set) FcFontSetDestroy(set);
  }
};

Font::Font(const FontSpec& request)
    : m_pixels(request.pixels), m_family(CString(request.face).ToUtf8()), m_candidates(std::make_unique<Candidates>()) {
  Library& lib = Lib();
  if (!lib.broken.empty()) throw std::runtime_error(lib.broken);
  // The face fontconfig matched for the same request before, when nothing
  // its answer depends on has changed since; fallbacks come later, from
  // fontconfig, for the first character that face lacks.
  if (const auto cached = fontanswers::Look(fontanswers::Context(lib.freetypeVersion), m_family, m_pixels)) {
    m_primary = lib.Open(cached->path, cached->index, m_pixels);
    m_fromCache = m_primary != nullptr;
  }
  if (!m_primary) {
    if (!lib.Fontconfig()) throw std::runtime_error("fontconfig cannot load its configuration");
    Match();
    if (!m_primary) {
      throw std::runtime_error("fontconfig finds no font for \"" + m_family + "\" that FreeType opens");
    }
    const Candidates::Entry& matched = m_candidates->entries[m_primaryAt];
    fontanswers::Remember(lib.startContext, lib.freetypeVersion, m_family, m_pixels, {matched.path, matched.index});
  }
  m_ascent = m_primary->Ascent();
  m_descent = m_primary->Descent();
}

void Font::Match() {
  m_matched = true;
  if (!Lib().Fontconfig()) return;
  // Weight normal, not italic, at this pixel size, after the system's
  // substitutions ("Arial" becomes the metric-compatible face installed).
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(m_family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddDouble(pattern, FC_PIXEL_SIZE, m_pixels);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultMatch;
  m_candidates->set = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
  FcPatternDestroy(pattern);
  if (m_candidates->set) {
    for (int i = 0; i < m_candidates->set->nfont; ++i) {
      FcPattern* font = m_candidates->set->fonts[i];
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
      Candidates::Entry entry;
      entry.path = reinterpret_cast<const char*>(file);
      int index = 0;
      if (FcPatternGetInteger(font, FC_INDEX, 0, &index) == FcResultMatch) entry.index = index;
      FcCharSet* charset = nullptr;
      if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch) entry.charset = charset;
      m_candidates->entries.push_back(std::move(entry));
    }
  }
  m_faces.assign(m_candidates->entries.size(), nullptr);
  m_opened.assign(m_candidates->entries.size(), false);
  // The matched face: the first that opens. A cached one is the same face
  // (FreeType's faces are shared by file, index and size), and stays the
  // primary in any case, since the metrics came from it.
  Face* matched = nullptr;
  for (std::size_t i = 0; i < m_faces.size() && !matched; ++i) {
    matched = FaceAt(i);
    if (matched) m_primaryAt = i;
  }
  if (!m_primary) m_primary = matched;
}

Font::~Font() = default;

Face* Font::FaceAt(std::size_t i) {
  if (!m_opened[i]) {
    m_opened[i] = true;
    const Candidates::Entry& entry = m_candidates->entries[i];
    m_faces[i] = Lib().Open(entry.path, entry.index, m_pixels);
  }
  return m_faces[i];
}

GlyphRef Font::Resolve(char32_t c) {
  if (!m_matched) {
    // A cached face: fontconfig's candidates are needed only for what it lacks.
    if (const std::uint32_t index = m_primary->CharIndex(c)) return GlyphRef{m_primary, index, m_primary->Advance(index)};
    Match();
  }
  for (std::size_t i = 0; i < m_faces.size(); ++i) {
    const Candidates::Entry& entry = m_candidates->entries[i];
    Face* face = m_faces[i];
    if (face != m_primary) {
      // Fallbacks: only those that say they have it are opened.
      if (!entry.charset || !FcCharSetHasChar(entry.charset, c)) continue;
      face = FaceAt(i);
    }
    if (!face) continue;
    if (const std::uint32_t index = face->CharIndex(c)) return GlyphRef{face, index, face->Advance(index)};
  }
  return GlyphRef{m_primary, 0, m_primary->Advance(0)};
}

const GlyphRef& Font::Lookup(char32_t c) {
  if (c < m_ascii.size()) {
    if (!m_asciiKnown[c]) {
      m_ascii[c] = Resolve(c);
      m_asciiKnown[c] = true;
    }
    return m_ascii[c];
  }
  if (auto it = m_other.find(c); it != m_other.end()) return it->second;
  return m_other.emplace(c, Resolve(c)).first->second;
}

Fixed Font::Kerning(const GlyphRef& left, const GlyphRef& right) {
  if (left.face != right.face) return 0;
  return left.face->Kerning(left.index, right.index);
}

Bitmap Font::Render(const GlyphRef& glyph, int quarter) {
  Library& lib = Lib();
  if (lib.bitmapBytes > kBitmapBudget) {
    for (auto& [key, face] : lib.faces) {
      if (face) face->DropBitmaps();
    }
    lib.bitmapBytes = 0;
  }
  const StoredBitmap* stored = glyph.face->Render(lib.freetype, glyph.index, quarter, lib.bitmapBytes);
  if (!stored) return Bitmap{};
  return Bitmap{stored->left, stored->top, stored->width, stored->rows, stored->coverage.data()};
}

bool Font::MayReach(const GlyphRef& glyph, std::int64_t penX, std::int64_t baseline, std::int64_t left,
                    std::int64_t top, std::int64_t right, std::int64_t bottom) {
  return glyph.face->MayReach(penX, baseline, left, top, right, bottom);
}

std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(Lib().mutex); }

Font* Find(const FontSpec& request) {
  Library& lib = Lib();
  if (lib.last && lib.lastKey->pixels == request.pixels && lib.lastKey->face == request.face) return lib.last;
  auto it = lib.fonts.find(FontKeyView{request.face, request.pixels});
  if (it == lib.fonts.end()) {
    // A font that cannot be had is remembered as such: text in it draws
    // nothing, and nothing looks for it again.
    std::unique_ptr<Font> font;
    try {
      if (!lib.broken.empty()) throw std::runtime_error(lib.broken);
      font = std::make_unique<Font>(request);
    } catch (const std::runtime_error& e) {
      if (lib.missing.empty()) lib.missing = e.what();
    }
    it = lib.fonts.emplace(FontKey{request.face, request.pixels}, std::move(font)).first;
  }
  lib.last = it->second.get();
  lib.lastKey = &it->first;
  return lib.last;
}

std::string MissingFontReport() { return Lib().missing; }

bool FontconfigStarted() { return Lib().fontconfigTried; }

}  // namespace glyphs

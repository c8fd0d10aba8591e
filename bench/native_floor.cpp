// The least a native program that does what tessival-render does must pay,
// for compare-peers.sh: load libpng, FreeType and fontconfig, find the
// viewer's font through fontconfig ("Arial", which Debian resolves to
// Liberation Sans), draw one axis label into a white 1000 x 600 picture and
// write that picture as a PNG through libpng, on one thread, in the format
// and at the deflate level of tessival-render's (8-bit RGB, no row filter,
// zlib's fastest level). No WAV file is read and nothing else is drawn.
//
//   compare-peers-native-floor OUT.png
//
// Exit status: 0 written; 1 the font could not be found or loaded, the
// label drew no pixel, or the PNG could not be written (the reason on
// standard error); 2 bad usage.

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 1000;
constexpr int kHeight = 600;
constexpr int kPixelSize = 14;
constexpr const char* kLabel = "0:00";
// The axis labels' grey, on white.
constexpr int kInk = 100;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The font file fontconfig picks for the family, or an empty path.
std::string MatchFont(const char* family, int& faceIndex) {
  std::string path;
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family));
  if (pattern == nullptr) return path;
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  if (match != nullptr) {
    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) path = reinterpret_cast<const char*>(file);
    if (FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex) != FcResultMatch) faceIndex = 0;
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return path;
}

// Draws the text with its baseline at (x, baseline), each glyph's coverage
// blended from white towards the ink. Returns the number of pixels changed,
// or -1 when FreeType failed.
int DrawText(FT_Face face, const char* text, int x, int baseline, std::vector<std::uint32_t>& pixels) {
  int changed = 0;
  FT_UInt previous = 0;
  const bool kerning = FT_HAS_KERNING(face);
  for (const char* c = text; *c != '\0'; ++c) {
    const FT_UInt glyph = FT_Get_Char_Index(face, static_cast<unsigned char>(*c));
    if (kerning && previous != 0 && glyph != 0) {
      FT_Vector delta{};
      FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta);
      x += static_cast<int>(delta.x >> 6);
    }
    if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) != 0) return -1;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    for (unsigned row = 0; row < bitmap.rows; ++row) {
      const int y = baseline - slot->bitmap_top + static_cast<int>(row);
      if (y < 0 || y >= kHeight) continue;
      for (unsigned col = 0; col < bitmap.width; ++col) {
        const int px = x + slot->bitmap_left + static_cast<int>(col);
        if (px < 0 || px >= kWidth) continue;
        const int coverage = bitmap.buffer[static_cast<std::ptrdiff_t>(row) * bitmap.pitch + col];
        if (coverage == 0) continue;
        const std::uint32_t v = static_cast<std::uint32_t>(255 - ((255 - kInk) * coverage + 127) / 255);
        pixels[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(px)] = 0xFF000000u | v << 16 | v << 8 | v;
        ++changed;
      }
    }
    x += static_cast<int>(slot->advance.x >> 6);
    previous = glyph;
  }
  return changed;
}

struct PngError {
  char text[256] = {};
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

// The PNG in tessival-render's format: 8-bit RGB, no filter, zlib's fastest
// level (the tool deflates bands of rows side by side with zlib itself),
// rows handed over as B, G, R, 0xFF words. libpng leaves by
// longjmp on an error, so nothing in here may need a destructor.
bool Encode(std::FILE* file, const std::uint32_t* pixels, PngError& error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_set_compression_level(png, Z_BEST_SPEED);
  png_write_info(png, info);
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (int y = 0; y < kHeight; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(pixels + static_cast<std::size_t>(y) * kWidth));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "compare-peers-native-floor: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || argv[1][0] == '\0') {
    std::fprintf(stderr, "usage: compare-peers-native-floor OUT.png\n");
    return 2;
  }
  if (!FcInit()) return Fail("fontconfig could not be initialised");
  int faceIndex = 0;
  const std::string fontPath = MatchFont("Arial", faceIndex);
  if (fontPath.empty()) return Fail("fontconfig matched no font for Arial");

  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return Fail("FreeType could not be initialised");
  FT_Face face = nullptr;
  if (FT_New_Face(library, fontPath.c_str(), faceIndex, &face) != 0) return Fail("cannot load the font " + fontPath);
  if (FT_Set_Pixel_Sizes(face, 0, kPixelSize) != 0) return Fail("the font " + fontPath + " has no 14 px size");

  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kWidth) * kHeight, kWhite);
  const int changed = DrawText(face, kLabel, 10, kHeight - 10, pixels);
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  if (changed < 0) return Fail("FreeType could not render the label");
  if (changed == 0) return Fail("the label drew no pixel");

  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) return Fail(std::string("cannot create ") + argv[1] + ": " + std::strerror(errno));
  PngError error;
  const bool encoded = Encode(file, pixels.data(), error);
  const bool flushed = std::fflush(file) == 0;
  const int flushErr = errno;
  const bool closed = std::fclose(file) == 0;
  const int closeErr = errno;
  if (!encoded) return Fail(std::string("cannot write ") + argv[1] + ": " + (error.text[0] ? error.text : "out of memory"));
  if (!flushed) return Fail(std::string("cannot write ") + argv[1] + ": " + std::strerror(flushErr));
  if (!closed) return Fail(std::string("cannot write ") + argv[1] + ": " + std::strerror(closeErr));
  return 0;
}

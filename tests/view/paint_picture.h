#pragma once
// Pictures for the paint tests: a memory surface to paint on, the view's
// paint pass into it, reference pictures drawn with the surface's own
// primitives, and comparisons that name the first differing pixel.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/seam.h"
#include "platform/gdi/dc.h"
#include "tests/support/pixels.h"
#include "tests/support/wav_fixture.h"
#include "view/tessival_view.h"

namespace picture {

// W x H pixels as COLORREF, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<COLORREF> pixels;
  COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
  // Reads as (x, y) -> COLORREF for the pixel assertions.
  COLORREF operator()(int x, int y) const { return At(x, y); }
};

// A memory surface with a W x H bitmap selected, as a window's paint or the
// render tool gives the pass.
class Canvas {
 public:
  Canvas(int width, int height) : m_width(width), m_height(height) {
    EXPECT_TRUE(m_dc.CreateCompatibleDC(nullptr));
    EXPECT_TRUE(m_bitmap.CreateCompatibleBitmap(&m_dc, width, height));
    m_kept = m_dc.SelectObject(&m_bitmap);
  }
  ~Canvas() {
    if (m_kept != nullptr) m_dc.SelectObject(m_kept);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  CDC& dc() { return m_dc; }
  Picture Take() const {
    Picture p{m_width, m_height, {}};
    p.pixels.reserve(static_cast<std::size_t>(m_width) * static_cast<std::size_t>(m_height));
    for (int y = 0; y < m_height; ++y)
      for (int x = 0; x < m_width; ++x) p.pixels.push_back(m_dc.GetPixel(x, y));
    return p;
  }

 private:
  CDC m_dc;
  CBitmap m_bitmap;
  CBitmap* m_kept = nullptr;
  int m_width;
  int m_height;
};

// The view's paint pass on a W x H client area, into a memory surface.
inline Picture Paint(CTessivalView& view, int width, int height) {
  Canvas canvas(width, height);
  view.SetHeadlessClientSize(width, height);
  view.OnDraw(&canvas.dc());
  return canvas.Take();
}

// Loads samples (interleaved for stereo) through the real loader, with the
// scripted seam answering its message box.
inline void Load(CTessivalView& view, std::uint16_t channels, std::uint32_t rate, const std::vector<std::int16_t>& samples) {
  ScopedScriptedSeam scripted;
  fixture::TempDir dir;
  const auto path = dir.Write("picture.wav", fixture::MakeWav(channels, rate, samples));
  ASSERT_TRUE(view.LoadWavFile(fixture::Wide(path)));
}

// The first differing pixel, or success.
inline ::testing::AssertionResult SamePicture(const Picture& actual, const Picture& expected) {
  if (actual.width != expected.width || actual.height != expected.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height << ", expected "
                                         << expected.width << "x" << expected.height;
  return pixels::SamePixels(actual, expected, actual.width, actual.height);
}

inline ::testing::AssertionResult PixelIs(const Picture& p, int x, int y, COLORREF expected) {
  return pixels::PixelIs(p, x, y, expected);
}

}  // namespace picture

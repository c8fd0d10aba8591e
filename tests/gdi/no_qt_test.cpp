// The drawing layer links no Qt: nothing of Qt is loaded in this process,
// and text still draws and measures, with no application of any kind.

#include <gtest/gtest.h>
#include <link.h>

#include <string>

#include "platform/gdi/dc.h"
#include "tests/support/pixels.h"

namespace {

// The shared objects loaded in this process whose names mention Qt.
std::string LoadedQtLibraries() {
  std::string names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        const std::string name = info->dlpi_name ? info->dlpi_name : "";
        if (name.find("libQt") != std::string::npos) *static_cast<std::string*>(out) += name + " ";
        return 0;
      },
      &names);
  return names;
}

TEST(WithoutQt, TextDrawsAndMeasures) {
  EXPECT_EQ(LoadedQtLibraries(), "");
  pixels::Surface s(40, 20, RGB(255, 255, 255));
  s.dc.SetBkMode(TRANSPARENT);
  s.dc.TextOut(2, 2, L"0:00");
  EXPECT_FALSE(pixels::Ink(s.dc, 40, 20, RGB(255, 255, 255)).empty());
  EXPECT_EQ(s.dc.GetTextExtent(L"0:00"), CSize(27, 16));
  CRect rect(0, 0, 40, 20);
  EXPECT_EQ(s.dc.DrawText(L"a\nb", &rect, DT_CENTER | DT_VCENTER), 32);
}

}  // namespace

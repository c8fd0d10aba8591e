// Without any Qt application: sizes fall back to 96 dpi and text fails
// loudly instead of drawing nothing. A binary of its own, so that no other
// test has made an application first.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <stdexcept>

#include "platform/gdi/dc.h"
#include "tests/support/pixels.h"

namespace {

TEST(NoGuiApplication, FontsUse96DpiAndTextThrows) {
  ASSERT_EQ(QCoreApplication::instance(), nullptr);
  pixels::Surface s(40, 20, RGB(255, 255, 255));
  EXPECT_EQ(s.dc.GetDeviceCaps(LOGPIXELSY), 96);
  CFont font;
  ASSERT_TRUE(font.CreatePointFont(120, L"Arial"));
  EXPECT_EQ(font.CharacterHeight(), 16);
  s.dc.SelectObject(&font);
  EXPECT_THROW(s.dc.TextOut(0, 0, L"0:00"), std::logic_error);
  CRect rect(0, 0, 40, 20);
  EXPECT_THROW(s.dc.DrawText(L"a\nb", &rect, DT_CENTER | DT_VCENTER), std::logic_error);
}

}  // namespace

// Test main for suites that create widgets: one QApplication (offscreen
// unless QT_QPA_PLATFORM says otherwise) for every test, whose screen
// resolution the drawing layer takes as the program's start-up does.

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "platform/wnd/winapp.h"

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  AfxUseScreenResolution();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

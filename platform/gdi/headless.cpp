#include "platform/gdi/headless.h"

#include <QGuiApplication>
#include <stdexcept>

namespace {
// Reachable from here until exit; never destroyed, so nothing of Qt is torn
// down during static destruction.
QGuiApplication* g_application = nullptr;
}  // namespace

void EnsureGuiApplication() {
  if (QCoreApplication* app = QCoreApplication::instance()) {
    if (!qobject_cast<QGuiApplication*>(app)) {
      throw std::logic_error("EnsureGuiApplication: a non-GUI QCoreApplication exists");
    }
    return;
  }
  static int argc = 3;
  static char name[] = "tessival";
  static char option[] = "-platform";
  static char platform[] = "offscreen";
  static char* argv[] = {name, option, platform, nullptr};
  g_application = new QGuiApplication(argc, argv);
}

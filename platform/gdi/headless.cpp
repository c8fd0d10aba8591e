#include "platform/gdi/headless.h"

#include "platform/gdi/text.h"

#include <QGuiApplication>
#include <cstdio>
#include <stdexcept>

namespace {
// Reachable from here until exit; never destroyed, so nothing of Qt is torn
// down during static destruction.
QGuiApplication* g_application = nullptr;

QtMessageHandler g_previousHandler = nullptr;

// A headless run has no session, so XDG_RUNTIME_DIR is often unset (root in
// a container, a cron job); Qt's remark about it says nothing to the user of
// a command-line tool. Everything else goes on as before.
void QuietWithoutSession(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg && text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"))) return;
  if (g_previousHandler) g_previousHandler(type, context, text);
  else std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}
}  // namespace

void SetHeadlessScreenDpi(int dpi) { text::SetScreenLogPixelsY(dpi); }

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
  g_previousHandler = qInstallMessageHandler(QuietWithoutSession);
  g_application = new QGuiApplication(argc, argv);
}

#pragma once
// Text needs a QGuiApplication. Tools and tests that draw without a window
// call EnsureGuiApplication() first: it creates an offscreen one ("-platform
// offscreen") when no application exists, and lets it live until the
// process exits. With a QGuiApplication already there it does nothing; with
// a non-GUI QCoreApplication it throws std::logic_error.

void EnsureGuiApplication();

/*
 * Passes the headless resolution on to the text layer's LOGPIXELSY.
 */
#include "platform/gdi/headless.h"

#include "platform/gdi/text.h"

void SetHeadlessScreenDpi(int dpi) { text::SetScreenLogPixelsY(dpi); }

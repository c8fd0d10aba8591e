#pragma once
// The application's title, which captions every message box and names the
// profile.

#include "platform/core/cstring.h"

// The application title that captions every message box: string 57344,
// or the executable's name without extension when that string is missing.
CString AfxGetAppTitle();
void AfxSetAppTitle(const CString& title);

#pragma once
// Message boxes, shown through the seam (seam.h).

#include "platform/core/types.h"

// A message box captioned with the application title. MB_OK names no icon,
// so the warning icon is added.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT helpId = 0);
int AfxMessageBox(UINT idPrompt, UINT type = MB_OK, UINT helpId = UINT(-1));

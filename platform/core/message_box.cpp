/*
 * Shows message boxes through the seam, captioned with the application title. A prompt id missing
 * from the string table shows an empty text.
 */
#include "platform/core/message_box.h"

#include "platform/core/app_title.h"
#include "platform/core/cstring.h"
#include "platform/core/seam.h"

int AfxMessageBox(LPCTSTR text, UINT type, UINT /*helpId*/) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  return AfxGetSeam().MessageBox(AfxGetAppTitle(), CString(text), type);
}

int AfxMessageBox(UINT idPrompt, UINT type, UINT helpId) {
  CString text;
  text.LoadString(idPrompt);
  return AfxMessageBox(text, type, helpId);
}

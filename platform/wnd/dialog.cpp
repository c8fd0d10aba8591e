/*
 * Runs a dialog template modally by finding its resource and handing the seam a request with the
 * template id, the caption and the texts of its STATIC items.
 */
#include "platform/wnd/dialog.h"

#include "platform/core/seam.h"
#include "platform/wnd/resdata.h"

IMPLEMENT_DYNAMIC(CDialog, CWnd)
IMPLEMENT_DYNAMIC(CDialogEx, CDialog)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(CDialogEx, CDialog)
END_MESSAGE_MAP()

CDialog::CDialog(UINT nIDTemplate, CWnd* /*pParentWnd*/) : m_nIDTemplate(nIDTemplate) {}

CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  // No template of this id means -1, and nothing is shown.
  const AfxDialogResource* res = AfxFindDialogResource(m_nIDTemplate);
  if (!res) return -1;
  ModalDialogRequest request;
  request.templateId = m_nIDTemplate;
  request.caption = res->caption;
  for (std::size_t i = 0; i < res->count; ++i) {
    const AfxDialogItemTemplate& item = res->items[i];
    // Only static items that carry text are passed on, in template order; buttons and other
    // controls are left to the seam.
    if (CString(item.windowClass) == L"STATIC" && item.text) request.texts.emplace_back(item.text);
  }
  return AfxGetSeam().ModalDialog(request);
}

CDialogEx::CDialogEx(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {}

CDialogEx::~CDialogEx() = default;

// Following the file on screen when another program changes it.

#include <cstring>
#include <new>

#include "audio/file_source.h"
#include "audio/wav_layout.h"
#include "platform/wnd/frame.h"
#include "view/tessival_view.h"

namespace {

// The status bar's texts about the file on screen.
constexpr const wchar_t* kReloadedText = L"文件已更改，已重新加载";
constexpr const wchar_t* kGoneText = L"文件已删除，仍显示删除前的内容";
// Followed by the reason, as the load's message box words it.
constexpr const wchar_t* kUnshowableText = L"文件已更改，无法显示: ";
constexpr const wchar_t* kNoRoomText = L"内存不足";

}  // namespace

void CTessivalView::WatchFile(const CString& path, const FileStamp& stamp) {
  m_shownPath = path;
  m_shownStamp = stamp;
  m_shownGone = false;
  m_ticksToLetPass = 0;
  // Without an event loop (a window not created) the file is looked at only
  // when asked (CheckShownFile).
  SetTimer(kWatchTimer, kWatchMilliseconds);
}

void CTessivalView::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kLoadTimer) {
    PumpLoad();
    return;
  }
  if (nIDEvent != kWatchTimer) {
    Default();
    return;
  }
  if (m_ticksToLetPass > 0) --m_ticksToLetPass;
  else CheckShownFile();
}

void CTessivalView::CheckShownFile() {
  // A load under way looks at the file itself when it ends.
  if (m_shownPath.IsEmpty() || m_pending) return;
  FileStamp now;
  if (!StampOf(m_shownPath.ToUtf8().c_str(), now)) {
    // Gone from its name: the store still holds what is shown (a mapping
    // keeps the file's pages), so the picture stays.
    if (!m_shownGone) {
      m_shownGone = true;
      ShowFileStatus(kGoneText);
    }
    return;
  }
  if (!m_shownGone && now == m_shownStamp) return;
  FollowShownFile();
}

void CTessivalView::FollowShownFile() {
  m_shownGone = false;
  m_ticksToLetPass = 1;
  // The zoom and the place stay as they are: the mapping of samples to x
  // scales with the file's length, so the same share of it stays in view.
  try {
    LoadFromName(m_shownPath, LoadKind::kFollow, nullptr, false);
  } catch (const std::bad_alloc&) {
    // The earlier samples are no longer the file's: they are not shown.
    EmptyView();
    ShowFileStatus(CString(kUnshowableText) + kNoRoomText);
  }
}

void CTessivalView::FollowRefused(const CString& reason) {
  // The name leads to something that cannot be read: looked at again only
  // once it changes.
  if (reason == kCannotOpenText) StampOf(m_shownPath.ToUtf8().c_str(), m_shownStamp);
  EmptyView();
  ShowFileStatus(CString(kUnshowableText) + reason);
}

void CTessivalView::FollowLoaded(const FileStamp& stamp) {
  m_shownStamp = stamp;
  m_shownGone = false;
  m_ticksToLetPass = 1;
  InvalidateRect(nullptr, TRUE);
  ShowFileStatus(kReloadedText);
}

void CTessivalView::EmptyView() {
  // The store and its mapping go; the channels and summaries describe none.
  m_audioData = SampleBuffer();
  std::memset(&m_wavHeader, 0, sizeof m_wavHeader);
  BeginSummaries(0);
  FinishSummaries();
  m_bDragging = FALSE;
  m_bSelecting = FALSE;
  ResetView();
  InvalidateRect(nullptr, TRUE);
}

void CTessivalView::ShowFileStatus(const CString& text) {
  m_fileStatus = text;
  if (CFrameWnd* frame = GetParentFrame())
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(text.GetString()));
}

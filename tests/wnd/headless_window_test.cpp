// The headless port: windows without a display, for tools and tests. What
// the shared window code does on top of it (creation, children, posted
// messages, destruction) must hold without any Qt in the process.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wnd/view.h"
#include "platform/wnd/window_headless.h"

namespace {

// Checks the headless window port through a logging window whose handlers append to one shared
// log, so each test can compare the exact order of create, destroy, posted-message and timer
// callbacks. The message map sends WM_CREATE, WM_DESTROY, WM_TIMER and one private message to
// those handlers. Before each test the fixture clears the log and drains the posted-message queue.
// Nothing runs on its own: messages arrive only when a test calls AfxDeliverPostedMessages, and
// timers fire only when it calls AfxFireTimers.
std::vector<std::string> g_log;

class LoggingWnd : public CWnd {
 public:
  explicit LoggingWnd(std::string name) : m_name(std::move(name)) {}
  // OnCreate returns this value, so setting it to -1 makes creation fail.
  int createResult = 0;

 protected:
  int OnCreate(LPCREATESTRUCT) {
    g_log.push_back(m_name + " create");
    return createResult;
  }
  void OnDestroy() { g_log.push_back(m_name + " destroy"); }
  void OnTimer(UINT_PTR id) { g_log.push_back(m_name + " timer " + std::to_string(id)); }
  LRESULT OnPing(WPARAM wParam, LPARAM) {
    g_log.push_back(m_name + " ping " + std::to_string(wParam));
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::string m_name;
};

// 0x0400 is the Win32 WM_USER base, so this id stays clear of system messages.
constexpr UINT kPing = 0x0400 + 7;  // a message of the program's own range

BEGIN_MESSAGE_MAP(LoggingWnd, CWnd)
  ON_WM_CREATE()
  ON_WM_DESTROY()
  ON_MESSAGE(kPing, &LoggingWnd::OnPing)
  ON_WM_TIMER()
END_MESSAGE_MAP()

class HeadlessWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    // Drains anything an earlier test left queued, so delivery counts start from an empty queue.
    AfxDeliverPostedMessages();
  }
};

TEST_F(HeadlessWindow, CreationGivesTheClientSizeChildrenAndTheDestroyOrder) {
  LoggingWnd parent("parent"), first("first"), second("second");
  ASSERT_TRUE(parent.CreateEx(0, nullptr, L"Top", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr, 0));
  ASSERT_TRUE(first.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 0, 300, 200), &parent, 11));
  ASSERT_TRUE(second.Create(nullptr, nullptr, 0, CRect(10, 10, 110, 60), &parent, 12));

  CRect rc;
  second.GetClientRect(&rc);
  // The window rectangle (10, 10, 110, 60) is 100 wide and 50 high. The client rectangle always
  // starts at the origin, which gives (0, 0, 100, 50).
  EXPECT_EQ(rc, CRect(0, 0, 100, 50));
  CString title;
  parent.GetWindowText(title);
  EXPECT_EQ(title, CString(L"Top"));
  EXPECT_EQ(parent.GetChildWindows(), (std::vector<CWnd*>{&first, &second}));
  EXPECT_EQ(parent.GetDlgItem(12), &second);
  EXPECT_TRUE(first.IsWindowVisible());
  EXPECT_FALSE(second.IsWindowVisible());

  // A repaint request is counted; there is no surface to paint now.
  const int before = first.InvalidateCount();
  first.Invalidate();
  first.UpdateWindow();
  EXPECT_EQ(first.InvalidateCount(), before + 1);

  ASSERT_TRUE(parent.DestroyWindow());
  // Destroying the parent runs its own OnDestroy first, then each child's in creation order.
  EXPECT_EQ(g_log, (std::vector<std::string>{"parent create", "first create", "second create", "parent destroy",
                                             "first destroy", "second destroy"}));
  EXPECT_FALSE(first.IsWindowCreated());
  // A second destroy reports failure because the window is already gone.
  EXPECT_FALSE(parent.DestroyWindow());
}

TEST_F(HeadlessWindow, CreateFailsWhenWmCreateRefuses) {
  LoggingWnd wnd("refused");
  wnd.createResult = -1;
  EXPECT_FALSE(wnd.CreateEx(0, nullptr, nullptr, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, 0));
  EXPECT_FALSE(wnd.IsWindowCreated());
  // A refused create still calls OnDestroy, so the half-made window is torn down.
  EXPECT_EQ(g_log, (std::vector<std::string>{"refused create", "refused destroy"}));
}

TEST_F(HeadlessWindow, PostedMessagesWaitAndSkipDestroyedWindows) {
  LoggingWnd a("a"), b("b"), never("never");
  ASSERT_TRUE(a.CreateEx(0, nullptr, nullptr, 0, 0, 0, 10, 10, nullptr, 0));
  ASSERT_TRUE(b.CreateEx(0, nullptr, nullptr, 0, 0, 0, 10, 10, nullptr, 0));
  g_log.clear();

  EXPECT_FALSE(never.PostMessage(kPing, 0));  // not created: nowhere to go
  EXPECT_TRUE(a.PostMessage(kPing, 1));
  EXPECT_TRUE(b.PostMessage(kPing, 2));
  EXPECT_TRUE(a.PostMessage(kPing, 3));
  EXPECT_TRUE(g_log.empty());  // nothing runs before the delivery

  b.DestroyWindow();
  g_log.clear();
  // b's ping 2 is dropped because b was destroyed, so only a's two messages count.
  EXPECT_EQ(AfxDeliverPostedMessages(), 2);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a ping 1", "a ping 3"}));
  // Delivery empties the queue, so a second call finds nothing.
  EXPECT_EQ(AfxDeliverPostedMessages(), 0);
  a.DestroyWindow();
}

TEST_F(HeadlessWindow, TimersFireWhenToldUntilKilledOrTheWindowGoes) {
  LoggingWnd a("a"), b("b"), never("never");
  ASSERT_TRUE(a.CreateEx(0, nullptr, nullptr, 0, 0, 0, 10, 10, nullptr, 0));
  ASSERT_TRUE(b.CreateEx(0, nullptr, nullptr, 0, 0, 0, 10, 10, nullptr, 0));
  g_log.clear();

  EXPECT_EQ(never.SetTimer(1, 500), 0u);  // not created: no timers
  EXPECT_EQ(a.SetTimer(1, 500), 1u);
  EXPECT_EQ(b.SetTimer(4, 100), 4u);
  EXPECT_EQ(a.SetTimer(2, 500), 2u);
  EXPECT_EQ(a.SetTimer(1, 250), 1u);  // set again: still one timer
  EXPECT_TRUE(g_log.empty());
  EXPECT_EQ(AfxFireTimers(), 3);
  // Setting id 1 again moves it to the end, so the order is b4, a2, a1 rather than creation order.
  EXPECT_EQ(g_log, (std::vector<std::string>{"b timer 4", "a timer 2", "a timer 1"}));

  EXPECT_TRUE(a.KillTimer(2));
  EXPECT_FALSE(a.KillTimer(2));
  b.DestroyWindow();
  g_log.clear();
  // Killing a's timer 2 and destroying b leave only a's timer 1.
  EXPECT_EQ(AfxFireTimers(), 1);
  EXPECT_EQ(g_log, (std::vector<std::string>{"a timer 1"}));
  a.DestroyWindow();
  // Destroying a window also drops its timers.
  EXPECT_EQ(AfxFireTimers(), 0);
}

TEST_F(HeadlessWindow, ANeverCreatedViewReportsTheSizeItWasGiven) {
  struct PlainView : CView {
    void OnDraw(CDC*) override {}
  } view;
  // The view was never created, so its client size comes only from this call.
  view.SetHeadlessClientSize(320, 240);
  CRect rc;
  view.GetClientRect(&rc);
  EXPECT_EQ(rc, CRect(0, 0, 320, 240));
  view.Invalidate();
  EXPECT_EQ(view.InvalidateCount(), 1);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);  // no keyboard: every key is up
}

}  // namespace

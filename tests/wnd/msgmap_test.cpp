// Message maps: lookup through the class chain, command routing rules, and
// how CCmdUI decides an element's state.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wnd/window.h"

namespace {

std::vector<std::string> g_calls;

class BaseTarget : public CCmdTarget {
 public:
  void OnA() { g_calls.push_back("base A"); }
  void OnB() { g_calls.push_back("base B"); }
  void OnRange(UINT id) { g_calls.push_back("base range " + std::to_string(id)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(BaseTarget, CCmdTarget)
  ON_COMMAND(100, &BaseTarget::OnA)
  ON_COMMAND(101, &BaseTarget::OnB)
  ON_COMMAND_RANGE(200, 203, &BaseTarget::OnRange)
END_MESSAGE_MAP()

class DerivedTarget : public BaseTarget {
 public:
  void OnA() { g_calls.push_back("derived A"); }
  BOOL OnPass(UINT id) {
    g_calls.push_back("derived pass " + std::to_string(id));
    return FALSE;
  }
  void OnUpdateA(CCmdUI* ui) { ui->Enable(m_enableA); }
  void OnUpdatePassOn(CCmdUI* ui) { ui->ContinueRouting(); }
  BOOL m_enableA = TRUE;
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedTarget, BaseTarget)
  ON_COMMAND(100, &DerivedTarget::OnA)
  ON_COMMAND_EX(300, &DerivedTarget::OnPass)
  ON_UPDATE_COMMAND_UI(100, &DerivedTarget::OnUpdateA)
  ON_UPDATE_COMMAND_UI(101, &DerivedTarget::OnUpdatePassOn)
END_MESSAGE_MAP()

TEST(MessageMap, DerivedEntriesWinAndBaseEntriesAreReached) {
  struct Row {
    UINT id;
    BOOL handled;
    std::vector<std::string> calls;
  };
  const Row rows[] = {
      {100, TRUE, {"derived A"}},
      {101, TRUE, {"base B"}},
      {202, TRUE, {"base range 202"}},
      {204, FALSE, {}},
      // An extended handler that returns FALSE leaves the command unhandled.
      {300, FALSE, {"derived pass 300"}},
  };
  DerivedTarget target;
  for (const Row& row : rows) {
    g_calls.clear();
    EXPECT_EQ(target.OnCmdMsg(row.id, CN_COMMAND, nullptr, nullptr), row.handled) << "command " << row.id;
    EXPECT_EQ(g_calls, row.calls) << "command " << row.id;
  }
}

TEST(MessageMap, HandlerProbeRunsNothing) {
  DerivedTarget target;
  g_calls.clear();
  AFX_CMDHANDLERINFO info;
  EXPECT_TRUE(target.OnCmdMsg(101, CN_COMMAND, nullptr, &info));
  EXPECT_EQ(info.pTarget, &target);
  EXPECT_FALSE(target.OnCmdMsg(999, CN_COMMAND, nullptr, &info));
  EXPECT_TRUE(g_calls.empty());
}

TEST(CmdUI, StateComesFromUpdateHandlerElseFromHavingAHandler) {
  DerivedTarget target;
  struct Row {
    UINT id;
    BOOL enableA;
    BOOL expectEnabled;
  };
  const Row rows[] = {
      {100, TRUE, TRUE},    // update handler enables
      {100, FALSE, FALSE},  // update handler disables although a command handler exists
      {101, TRUE, TRUE},    // update handler passes on; the command handler enables
      {202, TRUE, TRUE},    // no update handler; a range handler exists
      {999, TRUE, FALSE},   // nobody handles it: greyed
  };
  for (const Row& row : rows) {
    target.m_enableA = row.enableA;
    CCmdUI ui;
    ui.m_nID = row.id;
    ui.DoUpdate(&target, TRUE);
    EXPECT_EQ(ui.m_bEnabled, row.expectEnabled) << "command " << row.id;
  }
}

}  // namespace

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/templates/templates.h"
#include "yv/ui/game/templates/templates_internal.h"

namespace {

// Any value but 0 would do, as 0 means no agent; it shows up as the 12 in the expected request
// strings.
constexpr uint32_t AGENT = 12;

// The game view as the menu meets it: which template windows are open, and
// the requests it was sent. The rescans stand for the menu's fills.
struct View {
  // Holds TEMPLATES_DLG_ ids; a window in the set makes the matching entry disabled.
  std::set<uint32_t> open;
  uint32_t mapKind = 0;
  std::vector<std::string> requests;
  std::vector<uint32_t> rescans;
};
// A plain frame procedure and lambdas without captures cannot carry the fixture, so they find its
// View here.
View *s_view;

// Load and save are read as raw words, type first and then agent, giving for example "load 0 12".
// The parameter is valid only during the broadcast, so the words are turned into text at once.
std::string Record(uint32_t msgId, const void *param) {
  const uint32_t *w = (const uint32_t *)param;
  switch (msgId) {
    case UI_MSG_TEMPLATES_LOAD:
      return "load " + std::to_string(w[0]) + " " + std::to_string(w[1]);
    case UI_MSG_TEMPLATES_SAVE:
      return "save " + std::to_string(w[0]) + " " + std::to_string(w[1]);
    case UI_MSG_TEMPLATES_MANAGE:
      return "manage " + std::to_string(w[0]);
    case UI_MSG_TEMPLATES_CODE: {
      // This request starts with the agent, so "code 12 0" is agent 12 and type 0. The suffix
      // would reveal a code or name that the menu should not send.
      auto *code = (const TemplatesCodeCreate *)param;
      return "code " + std::to_string(code->agent) + " " + std::to_string(code->type) +
             (code->code || code->name ? " with text" : "");
    }
    default:
      return "?";
  }
}

// Answers the shown query from the set and logs the four requests without opening anything, so a
// window counts as open only when a test puts it in the set.
int32_t ViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case UI_MSG_TEMPLATES_IS_SHOWN: {
      auto *query = (TemplatesShownQuery *)param;
      query->shown = s_view->open.count(query->dialog) ? 1 : 0;
      return 1;
    }
    case UI_MSG_TEMPLATES_LOAD:
    case UI_MSG_TEMPLATES_SAVE:
    case UI_MSG_TEMPLATES_MANAGE:
    case UI_MSG_TEMPLATES_CODE:
      s_view->requests.push_back(Record(hdr->msgId, param));
      return 1;
    default:
      return FrameDefProc(hdr, param, extra);
  }
}

// Starts from the services in force and replaces two, so the others keep working as before.
TemplatesServices Fakes() {
  TemplatesServices s = TemplatesSvc();
  s.mapKind = [] { return s_view->mapKind; };
  s.rescan = [](uint32_t type) { s_view->rescans.push_back(type); };
  return s;
}

// Sets up the view frame and the replaced services around each test, and offers helpers that open
// a menu, read its list and pick an entry as a player would.
class TemplatesStorageTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_view = &m_view;
    // Kept in a member and not a local, because its address is handed over and must stay valid
    // until teardown.
    m_fakes = Fakes();
    m_old = TemplatesSetServices(&m_fakes);
    m_viewFrame = FrameCreate(m_parent, 0, 3, ViewProc, nullptr, nullptr);
    for (uint32_t msg : {UI_MSG_TEMPLATES_IS_SHOWN, UI_MSG_TEMPLATES_LOAD, UI_MSG_TEMPLATES_SAVE,
                         UI_MSG_TEMPLATES_MANAGE, UI_MSG_TEMPLATES_CODE})
      FrameRegisterMessage(m_viewFrame, msg);
  }
  void TearDown() override {
    // The old services go back before the pointer is cleared, since both replacements dereference
    // it.
    TemplatesSetServices(m_old);
    s_view = nullptr;
    UiCtlTest::TearDown();
  }
  // A menu as its owner makes it: created, then told its agent and type.
  uint32_t Menu(uint32_t agent, uint32_t type, FramePoint at = {300, 400}) {
    // Counting up from 10 gives each menu a child code of its own, apart from the view's 3, so two
    // menus can live side by side.
    uint32_t menu = FrameCreate(m_parent, 0, 10 + m_menus++, TemplatesStorageMenuProc, nullptr,
                                nullptr);
    FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    FrameSendMessage(menu, TEMPLATES_STORAGE_MSG_SET_TYPE, (void *)(uintptr_t)type, nullptr);
    FrameSetRect(menu, at, {23, 23});
    Steps();
    return menu;
  }
  void ClickAt(float x, float y) {
    FramePoint screen;
    FrameGetScreenSize(&screen);
    // Test positions are in screen units; they become fractions of the screen and then pixels for
    // the mouse.
    WinPoint p = m_rig->UiToPixel(x / screen.x, y / screen.y);
    // The pointer arrives one step before the click, so the frames see it over the target first.
    m_rig->MouseMove(p.x, p.y);
    Steps(1);
    m_rig->Click(0, p.x, p.y);
    Steps();
    m_table.Update(16);
    Steps();
  }
  void Open(uint32_t menu) {
    FrameRect rect;
    FrameGetVisibleRect(&rect, menu);
    ClickAt((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
  }
  // Child 0 of the menu is its drop-down, and child 1 of that is the list, which exists only while
  // open; the result is 0 for a closed menu.
  static uint32_t List(uint32_t menu) { return FrameGetChild(FrameGetChild(menu, 0), 1); }
  static std::vector<uint32_t> EntryFrames(uint32_t menu) {
    std::vector<uint32_t> out;
    const uint32_t list = List(menu);
    if (!list)
      return out;
    uint32_t frame = 0;
    // Fetches the first item from the list control; the rest are reached through their sibling
    // order, which keeps the entries in display order.
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &frame, nullptr);
    for (; frame; frame = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, frame))
      out.push_back(frame);
    return out;
  }
  // The open list as "code+" (enabled) or "code-" (disabled) per entry.
  static std::string Entries(uint32_t menu) {
    std::string s;
    // The user data of an entry frame is its code, so an enabled load followed by a disabled save
    // reads "1+ 3-".
    for (uint32_t frame : EntryFrames(menu))
      s += (s.empty() ? "" : " ") + std::to_string(FrameGetUserData(frame)) +
           (FrameIsEnabled(frame) ? "+" : "-");
    return s;
  }
  // Needs an open list, and fails the test if the entry is missing.
  void Choose(uint32_t menu, uint32_t code) {
    for (uint32_t frame : EntryFrames(menu)) {
      if (FrameGetUserData(frame) != code)
        continue;
      FrameRect rect;
      FrameGetVisibleRect(&rect, frame);
      ClickAt((rect.x0 + rect.x1) / 2, (rect.y0 + rect.y1) / 2);
      // Leaves at once, as the click closes the list and the remaining frame ids can no longer be
      // relied on.
      return;
    }
    ADD_FAILURE() << "no entry " << code;
  }

  View m_view;
  TemplatesServices m_fakes = {};
  const TemplatesServices *m_old = nullptr;
  uint32_t m_viewFrame = 0;
  uint32_t m_menus = 0;
};

// Each case opens a new menu and checks which entries appear, which are enabled and which type was
// rescanned.
TEST_F(TemplatesStorageTest, EntriesFollowAgentTypeAndOpenWindows) {
  struct Case {
    const char *name;
    uint32_t agent, type, mapKind;
    std::set<uint32_t> open;
    std::string entries;
    std::vector<uint32_t> rescans;
  };
  // In the strings 1 is load, 3 save, 2 manage and 0 code. In the open sets 3 is the skill load
  // window, 4 manage, 6 skill save and 0 equipment code, which disables the code entry even in a
  // skill menu.
  const Case cases[] = {
      {"no agent: manage and code", 0, 0, 0, {}, "2+ 0+", {0}},
      {"an agent: load, save, manage, code", AGENT, 0, 0, {}, "1+ 3+ 2+ 0+", {0}},
      {"load in an explorable area", AGENT, 1, 1, {}, "1- 3+ 2+ 0+", {1}},
      {"skill load open", AGENT, 0, 0, {3}, "1- 3+ 2+ 0+", {0}},
      {"skill load open, equipment menu", AGENT, 1, 0, {3}, "1+ 3+ 2+ 0+", {1}},
      {"save and manage open", AGENT, 0, 0, {6, 4}, "1+ 3- 2- 0+", {0}},
      {"equipment code open, skill menu", AGENT, 0, 0, {0}, "1+ 3+ 2+ 0-", {0}},
      {"manage only", AGENT, ACCOUNT_TEMPLATE_TYPES, 0, {}, "2+", {}},
      {"manage only, open", 0, ACCOUNT_TEMPLATE_TYPES, 0, {4}, "2-", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Assigned in place, so the static pointer still leads to this view.
    m_view = {};
    m_view.mapKind = c.mapKind;
    m_view.open = c.open;
    uint32_t menu = Menu(c.agent, c.type);
    EXPECT_TRUE(m_view.rescans.empty()) << "nothing is read before the list opens";
    Open(menu);
    EXPECT_EQ(Entries(menu), c.entries);
    EXPECT_EQ(m_view.rescans, c.rescans);
    FrameDestroy(menu);
    Steps();
  }
}

// Picks one entry per case and expects exactly one request carrying the menu's agent and type.
TEST_F(TemplatesStorageTest, ChoosingBroadcastsTheRequests) {
  struct Case {
    uint32_t agent, type, code;
    std::string request;
  };
  // The last case sends "manage 2": the manage-only type is passed on as it is.
  const Case cases[] = {
      {AGENT, 0, TEMPLATES_STORAGE_LOAD, "load 0 12"},
      {AGENT, 1, TEMPLATES_STORAGE_SAVE, "save 1 12"},
      {AGENT, 1, TEMPLATES_STORAGE_MANAGE, "manage 1"},
      {AGENT, 0, TEMPLATES_STORAGE_CODE, "code 12 0"},
      {0, 1, TEMPLATES_STORAGE_CODE, "code 0 1"},
      {0, ACCOUNT_TEMPLATE_TYPES, TEMPLATES_STORAGE_MANAGE, "manage 2"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.request);
    m_view.requests.clear();
    uint32_t menu = Menu(c.agent, c.type);
    Open(menu);
    Choose(menu, c.code);
    EXPECT_EQ(m_view.requests, std::vector<std::string>{c.request});
    EXPECT_FALSE(List(menu)) << "a choice closes the list";
    FrameDestroy(menu);
    Steps();
  }
}

// Keeps the skill list open beside a closed equipment menu and sends window messages to both.
TEST_F(TemplatesStorageTest, OpenListsFollowTheWindows) {
  m_view.open = {3};
  const uint32_t skills = Menu(AGENT, 0, {100, 100});
  const uint32_t equipment = Menu(AGENT, 1, {300, 100});
  Open(skills);
  EXPECT_EQ(Entries(skills), "1- 3+ 2+ 0+");

  // The skill load window closes: the open skill list is rebuilt at once.
  m_view.open.clear();
  m_view.rescans.clear();
  // The close message carries a pointer to the window's id, so the id needs a variable of its own.
  // The view's set is emptied before the broadcast because the refill asks it again.
  const uint32_t closed = TEMPLATES_DLG_LOAD_SKILL;
  FrameBroadcastMessage(UI_MSG_TEMPLATES_CLOSE, (void *)&closed, nullptr);
  Steps();
  EXPECT_EQ(Entries(skills), "1+ 3+ 2+ 0+");
  EXPECT_EQ(m_view.rescans, std::vector<uint32_t>{0});

  // Requests and closes of the other type leave it; those of every type
  // (manage) rebuild it.
  struct Case {
    uint32_t msgId;
    std::vector<uint32_t> words;
    bool rebuilt;
  };
  // The words imitate the layout of each message's parameter. For the code request they are agent,
  // type, and four zero words that cover two null 64-bit pointers.
  const Case cases[] = {
      {UI_MSG_TEMPLATES_CLOSE, {TEMPLATES_DLG_SAVE_EQUIP}, false},
      {UI_MSG_TEMPLATES_CLOSE, {TEMPLATES_DLG_CODE_SKILL}, true},
      {UI_MSG_TEMPLATES_CLOSE, {TEMPLATES_DLG_MANAGE}, true},
      {UI_MSG_TEMPLATES_CLOSE, {99}, false},
      {UI_MSG_TEMPLATES_LOAD, {1, AGENT}, false},
      {UI_MSG_TEMPLATES_SAVE, {0, AGENT}, true},
      {UI_MSG_TEMPLATES_MANAGE, {1}, true},
      {UI_MSG_TEMPLATES_CODE, {AGENT, 1, 0, 0, 0, 0}, false},
      {UI_MSG_TEMPLATES_CODE, {AGENT, 0, 0, 0, 0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.msgId) + " " + std::to_string(c.words[0]));
    m_view.rescans.clear();
    FrameBroadcastMessage(c.msgId, (void *)c.words.data(), nullptr);
    // Only the skill list is open, so a rescan can come from it alone: a load of type 1 concerns
    // the equipment menu, yet that one is closed and the count stays 0. No step is run first, so
    // the refill must happen within the broadcast.
    EXPECT_EQ(m_view.rescans.size(), c.rebuilt ? 1u : 0u);
  }

  // The closed equipment menu rebuilds nothing; a change of agent or type
  // rebuilds an open list, the same value does not.
  EXPECT_FALSE(List(equipment));
  m_view.rescans.clear();
  FrameSendMessage(skills, TEMPLATES_STORAGE_MSG_SET_AGENT, (void *)(uintptr_t)AGENT, nullptr);
  FrameSendMessage(skills, TEMPLATES_STORAGE_MSG_SET_TYPE, (void *)(uintptr_t)0, nullptr);
  EXPECT_TRUE(m_view.rescans.empty());
  // The null parameter is agent 0: load and save vanish from the open list and type 0 is rescanned
  // once more.
  FrameSendMessage(skills, TEMPLATES_STORAGE_MSG_SET_AGENT, nullptr, nullptr);
  Steps();
  EXPECT_EQ(Entries(skills), "2+ 0+");
  FrameSendMessage(skills, TEMPLATES_STORAGE_MSG_SET_TYPE, (void *)(uintptr_t)1, nullptr);
  // The 0 comes from the change of agent and the 1 from the change of type, one refill each.
  EXPECT_EQ(m_view.rescans, (std::vector<uint32_t>{0, 1}));
}

TEST_F(TemplatesStorageTest, ButtonSizeAndArt) {
  const uint32_t menu = Menu(AGENT, 0);
  FramePoint desired = {};
  FrameMeasure(&desired, menu, {500, 500});
  EXPECT_EQ(desired.x, 23);
  EXPECT_EQ(desired.y, 23);

  struct Case {
    uint32_t kind, icon;
    int32_t image;
  };
  // Icon 4 is the last valid one and gives image 8; icon 5 and the largest value must give -1 and
  // not a doubled index. Kind 9 stands for a kind the menu does not know.
  const Case cases[] = {
      {UI_DROPMENU_ART_FIELD_OPEN, 0, 1}, {UI_DROPMENU_ART_FIELD, 0, 0},
      {UI_DROPMENU_ART_HOVER, 0, 0},      {UI_DROPMENU_ART_VALUE_OPEN, 3, 7},
      {UI_DROPMENU_ART_VALUE, 3, 6},      {UI_DROPMENU_ART_VALUE, 4, 8},
      {UI_DROPMENU_ART_VALUE, 5, -1},     {UI_DROPMENU_ART_VALUE_OPEN, 0xFFFFFFFF, -1},
      {9, 0, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TemplatesStorageMenuImage(c.kind, c.icon), c.image) << c.kind << " " << c.icon;
}

}  // namespace

// The key bindings page on the UI kit's rig, with the preferences of the
// skin tests' fixture: keys pressed as a player presses them, buttons
// clicked, and the stored table read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/dialog/dlgkey.h"

namespace {

// Drives the key bindings page through its child controls and compares the stored preference table
// with a model kept in the test. The fixture stores the default table first and then creates the
// page, so each test opens on defaults. A test selects an action, captures a key and clicks a
// button, and reads back the stored table, the list of bound keys, the binding text and which
// buttons are enabled. In a table the index is the key and the value is the action bound to it.
enum : int32_t {
  ACTIONS = 2,
  BOUND = 5,
  BINDING = 7,
  CAPTURE = 8,
  ASSIGN = 9,
  REMOVE = 10,
  DEFAULTS = 11,
  REVERT = 12,
};
constexpr uint32_t NONE = 0xffffffff;

class DlgKey : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The defaults must be stored before the page is created, because the page takes the table it
    // finds at opening as the one Revert restores.
    m_defaults.assign(ConstKeyGetDefaultBindings(), ConstKeyGetDefaultBindings() + CONST_KEY_BINDINGS);
    PrefSetKeys(CONST_KEY_BINDINGS, m_defaults.data());
    m_page = FrameCreate(m_parent, 0, 1, DlgKeyProc, nullptr, nullptr);
    FrameSetRect(m_page, {0, 0}, {780, 580});
    Steps();
  }
  void TearDown() override {
    FrameDestroy(m_page);
    UiCtlTest::TearDown();
  }
  uint32_t Child(int32_t code) const { return FrameGetChild(m_page, code); }
  void SelectAction(uint32_t action) {
    // The message goes to the frame list inside the view, not to the view, and the action id
    // serves as the item id.
    FrameSendMessage(CtlViewGetPage(Child(ACTIONS)), CTL_FRAMELIST_MSG_SELECT_ITEM,
                     (void *)(uintptr_t)action, nullptr);
  }
  // What the capture box reports for a key.
  void Capture(uint32_t key) {
    // Sends the notice in the capture box's name, so the page's reaction is tested without a
    // keyboard. CaptureBoxTakesKeysNotText goes through real key events instead.
    FrameNotifyParent(Child(CAPTURE), DLG_KEY_CAPTURE_NOTIFY_KEY, (void *)(uintptr_t)key,
                      nullptr);
  }
  void Click(int32_t code) {
    // A failed ASSERT leaves only this helper: the button is not clicked, but the calling test
    // runs on with the failure recorded.
    ASSERT_TRUE(FrameIsEnabled(Child(code))) << "button " << code;
    CtlBtnClick(Child(code));
  }
  std::vector<uint32_t> BoundKeys() {
    std::vector<uint32_t> out;
    uint32_t list = Child(BOUND);
    for (uint32_t row = 0; row < CtlListGetRowCount(list); ++row) {
      CtlListItem item = {};
      // The mask asks for the parameter alone, which holds the key of the row.
      item.fieldMask = CtlListItem::FIELD_PARAM;
      item.index = row;
      CtlListGetItem(list, &item);
      out.push_back(item.param);
    }
    return out;
  }
  std::vector<uint32_t> Stored() {
    return std::vector<uint32_t>(PrefGetKeys(), PrefGetKeys() + CONST_KEY_BINDINGS);
  }
  std::u16string BindingText() {
    TArray<char16_t> coded(32);
    CtlTextGetCodedText(Child(BINDING), &coded);
    // Going through c_str() cuts the text at its first zero, so that it compares equal to the
    // encoded strings the tests build.
    return std::u16string(coded.Ptr(), coded.Count()).c_str();
  }
  // Keys bound to the action in a table, ascending.
  static std::vector<uint32_t> KeysOf(const std::vector<uint32_t> &table, uint32_t action) {
    std::vector<uint32_t> out;
    for (uint32_t key = 0; key < table.size(); ++key)
      if (table[key] == action)
        out.push_back(key);
    return out;
  }
  // An ordinary key bound to an action by default, and another action.
  void PickKeys(uint32_t *key, uint32_t *action, uint32_t *other) {
    // Values below CONST_KEY_FIRST are skipped because they are not actions: an unbound key holds
    // its own id. If keys 3 and 4 share one action and key 7 has another, the result is key 3, its
    // action and the action of key 7.
    for (uint32_t k = 0; k < 116; ++k) {
      if (m_defaults[k] < CONST_KEY_FIRST)
        continue;
      for (uint32_t j = k + 1; j < 116; ++j) {
        if (m_defaults[j] >= CONST_KEY_FIRST && m_defaults[j] != m_defaults[k]) {
          *key = k;
          *action = m_defaults[k];
          *other = m_defaults[j];
          return;
        }
      }
    }
    FAIL() << "the default table binds fewer than two actions";
  }

  std::vector<uint32_t> m_defaults;
  uint32_t m_page = 0;
};

TEST_F(DlgKey, AssignMovesTheKeyAndRevertRestoresTheTableOfOpening) {
  uint32_t key = 0, action = 0, other = 0;
  PickKeys(&key, &action, &other);
  EXPECT_FALSE(FrameIsEnabled(Child(DEFAULTS))) << "the table is the default one";
  EXPECT_FALSE(FrameIsEnabled(Child(REVERT)));
  EXPECT_FALSE(FrameIsEnabled(Child(ASSIGN))) << "no key captured";

  SelectAction(other);
  // Compared without sorting: a freshly filled list shows the keys in ascending order.
  EXPECT_EQ(BoundKeys(), KeysOf(m_defaults, other));
  Capture(key);
  EXPECT_EQ(BindingText(),
            std::u16string(TextEncodeIdArgs(164, 10, ConstKeyGetName(action), 0)));
  Click(ASSIGN);
  // The model changes one entry. As the table holds one action per key, binding the key to the new
  // action also takes it from the old one.
  std::vector<uint32_t> moved = m_defaults;
  moved[key] = other;
  EXPECT_EQ(Stored(), moved);
  std::vector<uint32_t> listed = BoundKeys();
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, KeysOf(moved, other)) << "added at the end";
  EXPECT_FALSE(FrameIsEnabled(Child(ASSIGN))) << "the current key is gone";
  EXPECT_EQ(BindingText(), std::u16string(TextEncodeId(1)));
  EXPECT_TRUE(FrameIsEnabled(Child(DEFAULTS)));
  EXPECT_TRUE(FrameIsEnabled(Child(REVERT)));
  // One action per key: it left the list of its old action.
  SelectAction(action);
  EXPECT_EQ(BoundKeys(), KeysOf(moved, action));

  // A second change, then Revert: the table the page opened with.
  Capture(key);
  // This gives the key back to its first action, so the table equals the defaults again. The
  // removal further down is what makes it differ before Revert.
  Click(ASSIGN);
  SelectAction(other);
  ASSERT_FALSE(BoundKeys().empty());
  CtlListSetSelection(Child(BOUND), 0);
  // The select notice is sent by hand, so that the page learns of the row before Remove is
  // clicked.
  FrameNotifyParent(Child(BOUND), CTL_LIST_NOTIFY_SELECT, (void *)(intptr_t)0, nullptr);
  Click(REMOVE);
  EXPECT_NE(Stored(), m_defaults);
  Click(REVERT);
  EXPECT_EQ(Stored(), m_defaults);
  // The selected action outlives Revert, and its list is filled afresh in ascending order.
  EXPECT_EQ(BoundKeys(), KeysOf(m_defaults, other));
  EXPECT_FALSE(FrameIsEnabled(Child(DEFAULTS)));
  EXPECT_FALSE(FrameIsEnabled(Child(REVERT)));
}

TEST_F(DlgKey, AssignNeedsAnAssignableKeyNotBoundToTheAction) {
  uint32_t key = 0, action = 0, other = 0;
  PickKeys(&key, &action, &other);
  SelectAction(action);
  // Key 116 lies outside the assignable range, NONE is what a cleared box reports, and the third
  // key is already bound to the selected action. Key 0 shows that zero counts as a real key,
  // unless the defaults bind it to this very action.
  struct Case {
    uint32_t key;
    bool assign;
  } const CASES[] = {{116, false}, {NONE, false}, {key, false}, {0, m_defaults[0] != action}};
  for (const Case &c : CASES) {
    SCOPED_TRACE(c.key);
    Capture(c.key);
    EXPECT_EQ(FrameIsEnabled(Child(ASSIGN)), c.assign);
  }
}

TEST_F(DlgKey, RemoveUnbindsAndRestoreDefaultsComesBack) {
  uint32_t key = 0, action = 0, other = 0;
  PickKeys(&key, &action, &other);
  SelectAction(action);
  std::vector<uint32_t> keys = BoundKeys();
  auto row = std::find(keys.begin(), keys.end(), key) - keys.begin();
  // When the key is missing, find returns the end and the row equals the size, so this check stops
  // the test before a bad row is selected.
  ASSERT_LT((size_t)row, keys.size());
  EXPECT_FALSE(FrameIsEnabled(Child(REMOVE))) << "no row selected";
  // Captured before the removal, to show later that Remove changes the binding text but keeps the
  // current key.
  Capture(key);
  CtlListSetSelection(Child(BOUND), (uint32_t)row);
  FrameNotifyParent(Child(BOUND), CTL_LIST_NOTIFY_SELECT, (void *)(intptr_t)row, nullptr);
  Click(REMOVE);
  EXPECT_EQ(Stored()[key], key) << "unbound: the key's own id";
  EXPECT_EQ(BoundKeys(), KeysOf(Stored(), action));
  // Text 165 stands where the action's name would be when the key has no action.
  EXPECT_EQ(BindingText(), std::u16string(TextEncodeIdArgs(164, 10, TextEncodeId(165), 0)));
  EXPECT_TRUE(FrameIsEnabled(Child(ASSIGN))) << "the current key stays";
  Click(DEFAULTS);
  EXPECT_EQ(Stored(), m_defaults);
  EXPECT_FALSE(FrameIsEnabled(Child(DEFAULTS)));
  EXPECT_FALSE(FrameIsEnabled(Child(REVERT))) << "opened with the default table";
}

TEST_F(DlgKey, CaptureBoxTakesKeysNotText) {
  uint32_t box = Child(CAPTURE);
  // The key events of the rig reach the box only once it has the focus.
  FrameSetFocus(box);
  Steps();
  m_rig->Key('A', true);
  m_rig->Key('A', false);
  m_rig->Type(u"a");
  m_table.Set(0, 8, u"%str1%");
  // The key's name arrives as decoded text, so frame steps and text table updates take turns until
  // the box can show it.
  for (int i = 0; i < 3; ++i) {
    Steps(1);
    m_table.Update(16);
  }
  PropContextSet(s_eventProps);
  char16_t shown[8] = {};
  CtlEditGetText(box, 8, shown);
  EXPECT_EQ(std::u16string(shown), u"A") << "the key's name, not the typed text";
  uint32_t key = 65;
  EXPECT_EQ(BindingText(),
            m_defaults[key] == key
                ? std::u16string(TextEncodeIdArgs(164, 10, TextEncodeId(165), 0))
                : std::u16string(TextEncodeIdArgs(164, 10, ConstKeyGetName(m_defaults[key]), 0)));
  // Backspace clears a box that shows a key, and the current key goes.
  m_rig->Key(0x08, true);
  m_rig->Key(0x08, false);
  Steps();
  PropContextSet(s_eventProps);
  EXPECT_EQ(CtlEditGetTextLength(box), 0u) << "typed text never goes in";
  EXPECT_EQ(BindingText(), std::u16string(TextEncodeId(1)));
  EXPECT_FALSE(FrameIsEnabled(Child(ASSIGN)));
  // In an empty box Backspace is a key like any other.
  m_rig->Key(0x08, true);
  m_rig->Key(0x08, false);
  Steps();
  PropContextSet(s_eventProps);
  EXPECT_NE(BindingText(), std::u16string(TextEncodeId(1)));
}

TEST_F(DlgKey, OnePageAtATime) {
  // The death test runs the second creation in a process of its own, so the fixture's page
  // survives for TearDown. Child code 2 keeps it apart from the first page, which has code 1.
  EXPECT_DEATH(FrameCreate(m_parent, 0, 2, DlgKeyProc, nullptr, nullptr), "!s_instance\\+\\+");
}

}  // namespace

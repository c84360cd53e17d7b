/*
 * Tests which region picture a summary leads to, how slots answer messages and notifications, and
 * when portraits replace the plain card. Records are made with the real summary encoder, and a
 * fake map lookup supplies the regions. An owner window above the selector stores the choices it
 * is told of in a shared list, which the slot test reads back. The child control is real, so its
 * state shows whether the selector forwarded a request.
 */
#include <gtest/gtest.h>

#include "engine/frame/frplace.h"  // before the controls' test rig

#include <string>
#include <vector>

#include "base/rtl/str.h"
#include "engine/gr/grdev.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichmodel.h"
#include "yv/ui/char/uichselector.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uicardselect.h"

namespace {

// Map id = 100 + region; map 99 has a region past the table.
uint32_t FakeMapWord(uint32_t mapId, uint32_t word) {
  if (word != UI_CHAR_MAP_WORD_REGION)
    return 0;
  // Map 112 gives region 12 and map 99 gives 40, which is past the table; other maps below 100
  // give region 0.
  return mapId == 99 ? 40u : mapId >= 100 ? mapId - 100 : 0u;
}

// Goes through the encoder so that the selector has to decode the bytes as it would for a real
// record.
GcCharacterSummary Character(const char16_t *name, uint32_t mapId) {
  UiCharSummary s;
  s.mapId = mapId;
  TArray<uint8_t> bytes;
  UiCharSummaryEncode(&s, &bytes);
  GcCharacterSummary info = {};
  StrCopy(info.name, name, GC_CHARACTER_CHARS);
  info.bytes = bytes.Count();
  memcpy(info.data, bytes.Ptr(), bytes.Count());
  return info;
}

TEST(CharSelectorRegion, PictureFollowsTheMapsRegion) {
  // The host is shared by the whole process, so the test resets it at the end to keep the fake
  // from reaching other tests.
  UiCharHostGet()->mapWord = FakeMapWord;
  const struct {
    uint32_t mapId;
    uint32_t art;
  } CASES[] = {
      {100, 164400}, {112, 256676}, {121, 293931}, {126, 164400},
      {99, 164404},   // region past the table
      {900, 164404},  // map past the table
  };
  for (const auto &c : CASES) {
    SCOPED_TRACE(c.mapId);
    GcCharacterSummary info = Character(u"Plain Owl", c.mapId);
    EXPECT_EQ(CharSelectorRegionArt(info.bytes, info.data), c.art);
  }
  // Three bytes match neither of the short forms, so the full record decoder has to refuse them.
  const uint8_t broken[3] = {6, 0, 1};
  EXPECT_EQ(CharSelectorRegionArt(sizeof(broken), broken), 164404u);
  UiCharHostReset();
}

// Copies the name, since the pointer in the notification leads into the selector's own record; the
// flag tells a null name from an empty one.
struct Choice {
  std::u16string name;
  bool empty;
  uint32_t doubleClick;
  int32_t index;
};
std::vector<Choice> s_choices;

int32_t OwnerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The cast is made for each message, but n is read only once the id shows that param is a
  // notification.
  const FrameNotifyRec *n = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == CHAR_SELECTOR_NOTIFY_CHOSEN) {
    const CharSelectorChoice *c = (const CharSelectorChoice *)n->a;
    s_choices.push_back({c->name ? c->name : u"", !c->name, c->doubleClick, c->cardIndex});
  }
  return FrameDefProc(hdr, param, extra);
}

using CharSelectorTest = UiCtlTest;

TEST_F(CharSelectorTest, SlotsSelectRenameAndRemoveByName) {
  s_choices.clear();
  uint32_t owner = FrameCreate(m_parent, 0, 3, OwnerProc, nullptr, nullptr);
  FrameSetRect(owner, {0, 0}, {800, 600});
  uint32_t selector = FrameCreate(owner, 0, 21, CharSelectorProc, nullptr, nullptr);
  FrameSetRect(selector, {0, 0}, {800, 600});
  UiCharModel *model = UiCharModelCreate();
  // The test's own reference. The count of 2 expected below is this one plus the selector's.
  model->AddRef();
  GcCharacterSummary first = Character(u"Plain Owl", 0), second = Character(u"Swift Elm", 0);
  // A character with a model, one without, and an empty slot, at indices 0, 1 and 2.
  CharSelectorAdd slots[] = {{&first, model}, {&second, nullptr}, {nullptr, nullptr}};
  for (CharSelectorAdd &slot : slots)
    FrameSendMessage(selector, CHAR_SELECTOR_MSG_ADD, &slot, nullptr);
  EXPECT_EQ(model->GetRefCount(), 2u) << "the selector holds its own reference";
  Steps();
  EXPECT_EQ(Opened({164398, 200570}), (std::set<uint32_t>{164398, 200570}))
      << "the plain card picture and the strip under the cards";

  auto selection = [&] {
    // Starts at -2, so an answer of -1 is seen to come from the selector.
    int32_t index = -2;
    FrameSendMessage(selector, CHAR_SELECTOR_MSG_GET_SELECTION, nullptr, &index);
    return index;
  };
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, (void *)u"Swift Elm", nullptr);
  EXPECT_EQ(selection(), 1);
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, (void *)u"Nobody", nullptr);
  EXPECT_EQ(selection(), 1) << "an unknown name changes nothing";
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, nullptr, nullptr);
  EXPECT_EQ(selection(), -1);

  CharSelectorRename rename = {};
  StrCopy(rename.oldName, u"Plain Owl", GC_CHARACTER_CHARS);
  StrCopy(rename.newName, u"Plain Wren", GC_CHARACTER_CHARS);
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_RENAME, &rename, nullptr);
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, (void *)u"Plain Wren", nullptr);
  EXPECT_EQ(selection(), 0);

  // The control's choices reach the window with the card's name.
  uint32_t cards = FrameGetChild(selector, 0);
  // Sent in the child's name: a double click on card 0, then a plain choice of the empty card 2.
  FrameNotifyParent(cards, CARDSELECT_NOTIFY_SELECT, (void *)1, (void *)0);
  FrameNotifyParent(cards, CARDSELECT_NOTIFY_SELECT, (void *)0, (void *)2);
  ASSERT_EQ(s_choices.size(), 2u);
  EXPECT_EQ(s_choices[0].name, u"Plain Wren");
  EXPECT_EQ(s_choices[0].doubleClick, 1u);
  EXPECT_EQ(s_choices[0].index, 0);
  EXPECT_TRUE(s_choices[1].empty);
  EXPECT_EQ(s_choices[1].index, 2);

  // A removed character's card stays as an empty slot.
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_REMOVE, (void *)u"Plain Wren", nullptr);
  // Only the test's reference is left, so the selector gave its own back on removal rather than on
  // destruction.
  EXPECT_EQ(model->GetRefCount(), 1u);
  FrameSendMessage(selector, CHAR_SELECTOR_MSG_SELECT, (void *)u"Plain Wren", nullptr);
  EXPECT_EQ(selection(), 0) << "still the card chosen before";
  // The same card reported a name before; with its entry gone it must report an empty slot.
  FrameNotifyParent(cards, CARDSELECT_NOTIFY_SELECT, (void *)0, (void *)0);
  EXPECT_TRUE(s_choices.back().empty);

  FrameSendMessage(selector, CHAR_SELECTOR_MSG_CLEAR, nullptr, nullptr);
  CardSelectCardState state;
  // The child no longer knows card 0, so clearing reached its cards as well as the selector's
  // entries.
  EXPECT_FALSE(CardSelectGetCardState(cards, 0, &state));
  model->Release();
  FrameDestroy(owner);
}

// Portraits need a device that renders into textures; without one every
// card keeps the plain picture.
TEST_F(CharSelectorTest, PortraitsOnlyWhereTheDeviceRendersIntoTextures) {
  for (bool targets : {false, true}) {
    SCOPED_TRACE(targets);
    HGrDevice device = m_rig->Device();
    // Must come before the selector is created, because the selector reads this metric only in its
    // OnCreate. Both values are set explicitly since the two rounds share one device.
    GrDeviceSetModeMetric(device, GrDeviceGetMode(device), 19, targets ? 0x80000u : 0u);
    uint32_t selector = FrameCreate(m_parent, 0, 21, CharSelectorProc, nullptr, nullptr);
    FrameSetRect(selector, {0, 0}, {800, 600});
    UiCharModel *model = UiCharModelCreate();
    model->AddRef();
    model->SetAppearance(0);
    GcCharacterSummary info = Character(u"Plain Owl", 0);
    CharSelectorAdd slots[] = {{&info, model}, {nullptr, nullptr}};
    for (CharSelectorAdd &slot : slots)
      FrameSendMessage(selector, CHAR_SELECTOR_MSG_ADD, &slot, nullptr);
    // Gives the model and the child control time to move on, with a step in each round for the
    // selector to render in.
    for (int i = 0; i < 20; ++i) {
      model->Advance(0.016f, nullptr);
      Steps(1);
    }
    uint32_t cards = FrameGetChild(selector, 0);
    CardSelectCardState character, empty;
    ASSERT_TRUE(CardSelectGetCardState(cards, 0, &character));
    ASSERT_TRUE(CardSelectGetCardState(cards, 1, &empty));
    // Cards off the arc get no portrait, so without this check equal materials would prove
    // nothing.
    EXPECT_TRUE(character.flags & 0x20) << "on the arc";
    // The empty card holds the plain material, so a difference means that the character's card was
    // given a render target's.
    EXPECT_EQ(character.material != empty.material, targets);
    FrameDestroy(selector);
    model->Release();
  }
}

}  // namespace

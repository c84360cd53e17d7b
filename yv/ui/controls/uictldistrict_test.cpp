/*
 * Drives the district control and its dialog with messages and fake services, and checks the list
 * entries and what reaches the parent. SetUp points the service callbacks at s_world, so a test
 * steers the control by changing m_world and reads back the requests, travels and choices recorded
 * there. Answer plays the server by passing a hand-built payload to the district counts, and
 * Choose plays the player by selecting an entry and sending the list's notification. What the
 * services should say has to be in m_world before Make, since the list is filled by the time it
 * returns.
 */
#include "yv/ui/controls/uictldistrict.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/event/event.h"
#include "yv/net/cli/gcapi.h"
#include "yv/pref/prapi.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/uiapi_internal.h"
#include "yv/ui/uidistrict.h"
#include "yv/ui/uigame.h"

namespace {

// The world the chooser asks about.
struct World {
  uint32_t account = 0;
  uint32_t territory = 0;
  // Only the player's own territory 0 and the international one can be reached by default, so the
  // first test expects a single other district, E(-2, 0, 0, 0).
  std::vector<int32_t> reachable = {0, -2};
  uint32_t mapType = 0;
  uint32_t missionId = 10;  // where the player is
  int32_t district = 1;
  uint32_t districtLanguage = 0;
  // Each request as "map key" text; SetUp casts the key to signed so that territory -2 would read
  // as "10 -2" and not as a large number.
  std::vector<std::string> requests;
  std::vector<UiDistrictTravel> travels;
  std::vector<UiDistrict> chosen;
} *s_world;

// Copies each choice and travel request into the world, since the pointers belong to the sender,
// and still passes the message on to FrameDefProc.
int32_t ParentProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY) {
    auto *n = (const FrameNotifyRec *)param;
    if (n->notifyId == UI_DISTRICT_NOTIFY_CHOSEN && n->a)
      s_world->chosen.push_back(*(const UiDistrict *)n->a);
  } else if (hdr->msgId == UI_MSG_TRAVEL_DISTRICT) {
    s_world->travels.push_back(*(const UiDistrictTravel *)param);
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t E(int32_t territory, int32_t language, uint32_t type, uint32_t instance) {
  return UiDistrictEntryData(territory, language, type, instance);
}

class UiDistrictTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    s_world = &m_world;
    // The callbacks go in before DistrictCountsCreate and before the owner frame is made, so code
    // that runs in either finds the fakes. TearDown goes the other way: the owner, then the
    // counts, and the services last.
    UiServices *s = UiServicesEdit();
    s->gcGetAccountTerritory = [] { return s_world->account; };
    s->gcGetTerritory = [] { return s_world->territory; };
    s->territoryIsReachable = [](uint32_t, int32_t t) {
      for (int32_t r : s_world->reachable)
        if (r == t)
          return true;
      return false;
    };
    s->mapGetType = [](uint32_t) { return s_world->mapType; };
    s->mcGetMissionId = [] { return s_world->missionId; };
    s->mcGetDistrict = [] { return s_world->district; };
    s->mcGetDistrictLanguage = [] { return s_world->districtLanguage; };
    s->mcGetGameType = [](uint32_t) { return 4u; };
    // Registration does nothing here because Answer hands network events straight to
    // DistrictCountsOnNetwork.
    s->eventRegister = [](uint32_t, EventProc) {};
    s->eventUnregister = [](uint32_t, EventProc) {};
    s->gcIsAuthConnected = [] { return true; };
    // A request is only noted, not answered, so a test decides when the counts arrive and can look
    // at the control while it waits.
    s->gcRequestDistrictCounts = [](uint32_t, uint32_t map, uint32_t key) {
      s_world->requests.push_back(std::to_string(map) + " " + std::to_string((int32_t)key));
    };
    DistrictCountsCreate();
    m_owner = FrameCreate(m_parent, 0, 50, ParentProc, nullptr, nullptr);
    FrameRegisterMessage(m_owner, UI_MSG_TRAVEL_DISTRICT);
    FrameSetRect(m_owner, {0, 0}, {600, 500});
  }
  void TearDown() override {
    FrameDestroy(m_owner);
    DistrictCountsDestroy();
    UiCtlTest::TearDown();
    UiResetServices();
  }

  uint32_t Make(uint32_t style, const UiDistrict &current) {
    uint32_t c = FrameCreate(m_owner, style, 1, UiCtlDistrictProc, nullptr, nullptr);
    FrameSetRect(c, {10, 10}, {300, 40});
    FrameSendMessage(c, UI_DISTRICT_MSG_SET, (void *)&current, nullptr);
    return c;
  }
  static uint32_t List(uint32_t control) { return FrameGetChild(control, UI_DISTRICT_CHILD_LIST); }
  static std::vector<uint32_t> Entries(uint32_t list) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < CtlDropListGetCount(list); ++i)
      out.push_back(CtlDropListGetItemData(list, i));
    return out;
  }
  // The player picks the entry with this data.
  static void Choose(uint32_t list, uint32_t data) {
    std::vector<uint32_t> entries = Entries(list);
    for (uint32_t i = 0; i < entries.size(); ++i)
      if (entries[i] == data) {
        CtlDropListSetSelection(list, i);
        FrameNotifyParent(list, CTL_DROPLIST_NOTIFY_SELECT, (void *)(intptr_t)i, nullptr);
        return;
      }
    ADD_FAILURE() << "no entry " << std::hex << data;
  }
  // The login server's answer: counts of languages 0 to 10.
  static void Answer(uint32_t mapId, int32_t territory, std::array<uint32_t, 11> counts) {
    // The counts start at byte 20 and take 4 bytes each, so the eleventh ends at 20 + 4 * 11 = 64,
    // exactly the data size given here and in the header. Bytes not written below stay zero.
    std::vector<uint8_t> payload(sizeof(EventNetworkHead) + 64);
    EventNetworkHead head = {GC_KIND_DISTRICTS, 0, 64};
    memcpy(payload.data(), &head, sizeof(head));
    uint8_t *data = payload.data() + sizeof(head);
    BytePutLe32(data + 8, mapId);
    BytePutLe32(data + 12, (uint32_t)territory);
    for (uint32_t i = 0; i < 11; ++i)
      BytePutLe32(data + 20 + 4 * i, counts[i]);
    EventRecord event = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), nullptr, nullptr};
    DistrictCountsOnNetwork(&event, payload.data());
  }

  World m_world;
  uint32_t m_owner = 0;
};

TEST_F(UiDistrictTest, CompactListWithAndWithoutCounts) {
  // The word reads from the top: territory 0x07, language 0x12 (18), then type 2 as 0x2000 and
  // instance 0. Territory -2 is stored as the byte 0xFE.
  EXPECT_EQ(E(7, 18, UI_DISTRICT_ENTRY_MORE, 0), 0x07122000u);
  EXPECT_EQ(E(-2, 0, UI_DISTRICT_ENTRY_DISTRICT, 0), 0xFE000000u);
  // Counts unknown: instance 1, and the current instance above it.
  uint32_t c = Make(0, {10, 0, 0, 3});
  uint32_t list = List(c);
  EXPECT_EQ(Entries(list), (std::vector<uint32_t>{E(0, 0, 0, 0), E(0, 0, 3, 1), E(0, 0, 3, 3),
                                                  E(-2, 0, 0, 0), 0x07122000u}));
  EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), E(0, 0, 3, 3));

  // Counts known: the language's count of instances.
  DistrictCountsRequest(10, 0);
  // Language 0 runs four instances, so 1 to 4 are listed; the current instance 2 is already among
  // them and gets no second entry.
  Answer(10, 0, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  uint32_t d = Make(0, {10, 0, 0, 2});
  EXPECT_EQ(Entries(List(d)), (std::vector<uint32_t>{E(0, 0, 0, 0), E(0, 0, 3, 1), E(0, 0, 3, 2),
                                                     E(0, 0, 3, 3), E(0, 0, 3, 4), E(-2, 0, 0, 0),
                                                     0x07122000u}));
  // A map of the international kind offers no other district.
  m_world.mapType = 19;
  // No counts have arrived for map 11, so only instance 1 is listed, and the entry for the full
  // choice is gone along with the other districts.
  uint32_t e = Make(0, {11, 0, 0, 1});
  EXPECT_EQ(Entries(List(e)), (std::vector<uint32_t>{E(0, 0, 0, 0), E(0, 0, 3, 1)}));
}

TEST_F(UiDistrictTest, InternationalListsTheLastDistrictAbroad) {
  m_world.account = 2;
  m_world.reachable = {2, -2};
  // Territory 2 is the only reachable one besides the international, so the cases differ in
  // whether the stored pair can be used: only {2, 4} comes through unchanged.
  const struct {
    uint32_t prefTerritory, prefLanguage;
    uint32_t other;
  } CASES[] = {
      {2, 4, E(2, 4, 0, 0)},
      {2, 6, E(2, 0, 0, 0)},   // not a district language there: the UI language's
      {0, 0, E(2, 0, 0, 0)},   // not reachable
      {9, 0, E(2, 0, 0, 0)},
  };
  for (const auto &k : CASES) {
    SCOPED_TRACE(testing::Message() << k.prefTerritory << " " << k.prefLanguage);
    PrefSetValue(6, k.prefTerritory);
    PrefSetValue(5, k.prefLanguage);
    uint32_t c = Make(0, {10, -2, 0, 1});
    std::vector<uint32_t> entries = Entries(List(c));
    // Guards the index below: with fewer than two entries size() - 2 would wrap round to a huge
    // value.
    ASSERT_GE(entries.size(), 2u);
    EXPECT_EQ(entries[entries.size() - 2], k.other);
    EXPECT_EQ(entries.back(), 0x07122000u);
    FrameDestroy(c);
  }
}

TEST_F(UiDistrictTest, StaleCountsAreAskedForBeforeTheDropDownOpens) {
  DistrictCountsRequest(10, 0);
  Answer(10, 0, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  m_world.requests.clear();
  uint32_t c = Make(0, {10, 0, 0, 1});
  uint32_t list = List(c);
  // Fresh: the drop-down opens at once with the counts.
  CtlDropListOpen(list);
  EXPECT_TRUE(CtlDropListIsOpen(list));
  EXPECT_TRUE(m_world.requests.empty());
  CtlDropListClose(list);

  m_rig->Time().Advance(31000 - 16);  // the answer is now stale
  Steps(1);
  ASSERT_EQ(DistrictCountsGetStatus(10, 0), (uint32_t)DISTRICT_STATUS_STALE);
  // With stale counts the open is held back: one request goes out, and the list stays closed and
  // disabled until the matching answer.
  CtlDropListOpen(list);
  EXPECT_FALSE(CtlDropListIsOpen(list));
  EXPECT_EQ(m_world.requests, std::vector<std::string>{"10 0"});
  EXPECT_FALSE(FrameIsEnabled(list));
  // Another territory's answer changes nothing.
  uint32_t other[2] = {10, 2};
  FrameBroadcastMessage(UI_MSG_DISTRICT_COUNTS, other, nullptr);
  EXPECT_FALSE(CtlDropListIsOpen(list));
  EXPECT_FALSE(FrameIsEnabled(list));
  // The answer completes the delayed open without another click. Entry 0 is any instance, so entry
  // 3 is instance 3, which the old count of 2 did not have.
  Answer(10, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_TRUE(FrameIsEnabled(list));
  EXPECT_TRUE(CtlDropListIsOpen(list));
  EXPECT_EQ(Entries(list)[3], E(0, 0, 3, 3));
}

TEST_F(UiDistrictTest, TravelControlConfirmsAndAsksOnlyForAnotherInstance) {
  DistrictCountsRequest(10, 0);
  Answer(10, 0, {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  uint32_t c = Make(UI_DISTRICT_STYLE_TRAVEL, {10, 0, 0, 1});
  uint32_t list = List(c);
  // Where the player is: nothing to do.
  Choose(list, E(0, 0, 3, 1));
  EXPECT_EQ(FrameGetChild(c, UI_DISTRICT_CHILD_CONFIRM), 0u);
  EXPECT_TRUE(m_world.travels.empty());
  // Another instance: confirmed, then asked for; the list waits.
  Choose(list, E(0, 0, 3, 2));
  uint32_t box = FrameGetChild(c, UI_DISTRICT_CHILD_CONFIRM);
  ASSERT_NE(box, 0u);
  EXPECT_FALSE(FrameIsEnabled(list));
  // Yes sends the request, but the list stays disabled: it is now waiting for the travel itself
  // and not for the box.
  FrameNotifyParent(box, DLG_MSG_NOTIFY_YES, nullptr, nullptr);
  ASSERT_EQ(m_world.travels.size(), 1u);
  // A reference into the vector, good only until another travel is recorded; district carries the
  // chosen instance, 2.
  const UiDistrictTravel &t = m_world.travels[0];
  EXPECT_EQ((std::array<uint32_t, 4>{t.mapId, (uint32_t)t.territory, (uint32_t)t.language, t.district}),
            (std::array<uint32_t, 4>{10, 0, 0, 2}));
  EXPECT_FALSE(FrameIsEnabled(list));
  // The top state's travel dialog finished: the current district again.
  FrameBroadcastMessage(UI_MSG_TRAVEL_CANCELLED, nullptr, nullptr);
  EXPECT_TRUE(FrameIsEnabled(list));
  EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), E(0, 0, 3, 1));
  // Declined: nothing asked, back to the current district.
  Choose(list, E(0, 0, 3, 3));
  FrameNotifyParent(FrameGetChild(c, UI_DISTRICT_CHILD_CONFIRM), DLG_MSG_NOTIFY_NO, nullptr, nullptr);
  EXPECT_EQ(m_world.travels.size(), 1u);
  EXPECT_EQ(CtlDropListGetItemData(list, (uint32_t)CtlDropListGetSelection(list)), E(0, 0, 3, 1));
}

TEST_F(UiDistrictTest, ChoicesReachTheParentWithAnyInstanceWhereNoneRuns) {
  m_world.account = 2;
  m_world.reachable = {2, -2};
  DistrictCountsRequest(10, 2);
  // Language 0 has two instances and language 4 none, which decides what happens to the dialog's
  // pick below.
  Answer(10, 2, {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  uint32_t c = Make(0, {10, 2, 0, 1});
  Choose(List(c), E(2, 0, 3, 2));
  // The full choice, for a language without districts.
  Choose(List(c), 0x07122000u);
  uint32_t dialog = FrameGetChild(c, CHILD_SELECTION_DIALOG);
  ASSERT_NE(dialog, 0u);
  EXPECT_FALSE(FrameIsEnabled(List(c)));
  UiDistrict pick = {10, 2, 4, 1};
  // Plays the dialog's choice directly. Language 4 has a count of 0, so the picked instance 1 is
  // reported as 0, any instance, while instance 2 of language 0 went out unchanged.
  FrameNotifyParent(dialog, UI_DISTRICT_DIALOG_NOTIFY_CHOSEN, &pick, nullptr);
  ASSERT_EQ(m_world.chosen.size(), 2u);
  EXPECT_EQ(m_world.chosen[0].instance, 2u);
  EXPECT_EQ((std::array<uint32_t, 4>{m_world.chosen[1].mission, (uint32_t)m_world.chosen[1].territory,
                                     (uint32_t)m_world.chosen[1].language, m_world.chosen[1].instance}),
            (std::array<uint32_t, 4>{10, 2, 4, 0}));
}

TEST_F(UiDistrictTest, DialogListsByRegion) {
  m_world.account = 1;
  m_world.reachable = {1, 3, 4, 0, -2};
  uint32_t dialog = FrameCreate(m_owner, 0x10, 1, UiCtlDistrictDialogProc, nullptr, nullptr);
  FrameSetRect(dialog, {0, 0}, {500, 200});
  UiDistrict international = {10, -2, 0, 0};
  FrameSendMessage(dialog, UI_DISTRICT_MSG_SET, &international, nullptr);
  uint32_t regions = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_REGIONS);
  uint32_t languages = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_LANGUAGES);
  EXPECT_EQ(Entries(regions), (std::vector<uint32_t>{0, 3, 5}));
  EXPECT_EQ(Entries(languages), std::vector<uint32_t>{0});
  EXPECT_FALSE(FrameIsShown(languages));
  // Region 3 gathers the fixed languages of its territories.
  CtlDropListSetSelection(regions, 1);
  FrameNotifyParent(regions, CTL_DROPLIST_NOTIFY_SELECT, (void *)1, nullptr);
  EXPECT_TRUE(FrameIsShown(languages));
  EXPECT_EQ(Entries(languages), (std::vector<uint32_t>{1, 6, 8}));
  CtlDropListSetSelection(languages, 2);
  FrameNotifyParent(languages, CTL_DROPLIST_NOTIFY_SELECT, (void *)2, nullptr);
  uint32_t ok = FrameGetChild(dialog, UI_DISTRICT_DIALOG_CHILD_OK);
  // Static because a lambda without captures cannot reach a local; cleared since a static outlives
  // a repeated run of the test.
  static std::vector<UiDistrict> s_picked;
  s_picked.clear();
  // ParentProc does not record the dialog's code 70, so an extra handler does. param is cast
  // before the message is known, but read only once msgId has matched.
  FrameAddClass(m_owner, [](const FrameMsgHdr *hdr, void *param, void *extra) -> int32_t {
    auto *n = (const FrameNotifyRec *)param;
    if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && n->notifyId == UI_DISTRICT_DIALOG_NOTIFY_CHOSEN)
      s_picked.push_back(*(const UiDistrict *)n->a);
    return FrameDefProc(hdr, param, extra);
  }, 0);
  FrameNotifyParent(ok, 6, nullptr, nullptr);
  ASSERT_EQ(s_picked.size(), 1u);
  // The third language entry, 8, leads to territory 4, so the language choice settles the
  // territory and is then not reported itself.
  EXPECT_EQ(s_picked[0].territory, 4);
  EXPECT_EQ(s_picked[0].language, 0);  // territory 4 keeps no districts per language
  EXPECT_EQ(s_picked[0].instance, 0u);
  EXPECT_FALSE(FrameIsValid(dialog));
}

}  // namespace

// The unlock and trainer pages' tests share this: the vendor rig with the
// character, account and item answers of the pages faked, a fake skill
// list that keeps what it is told, and a doll that records its messages.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "engine/controls/ctlbtn.h"
#include "yv/account/cli/acctcli.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/game/controls/gmctlsklist.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/vendor/vendor_test.h"
#include "yv/ui/game/vendor/vnunlock.h"

// Swaps the pages' service table for functions that read plain members of the running test, so a
// test fills a map or a number and then drives the page. SetUp installs the table and TearDown
// puts the previous one back. The table's functions capture nothing, so they reach the test
// through s_self, which points at one fixture at a time. The fake list and doll record into static
// containers instead, the lists keyed by frame id and the dolls in one common sequence, and
// TearDown empties both.
struct VnFakeSkillList {
  std::vector<SkillListEntry> entries;
  SkillListEntry selection = {0, 0};
  std::u16string description;
  uint32_t agent = 0, prefType = 0, mask = 0;
};

class VnUnlockTest : public VnTest {
protected:
  void SetUp() override {
    VnTest::SetUp();
    // Set before the table goes in, since its functions dereference s_self without a check.
    s_self = this;
    // Built once and shared by the tests; the answers are looked up through s_self at the time of
    // each call, so later changes to the members take effect.
    static const VnUnlockServices FAKE = {
        .stat = [](uint32_t stat) { return s_self->stats[stat]; },
        .unlockCount = [](uint32_t type) { return type < 5 ? s_self->unlocks[type] : 0u; },
        .unlockName = [](uint32_t type) { return 2100 + type; },
        .sendChoice = [](uint32_t choice) { s_self->choices.push_back(choice); },
        .costTable = [](uint32_t index) { return 100 * (index + 1); },
        .controlledAgent = [] { return 7u; },
        .primaryProfession = [](uint32_t) { return s_self->primary; },
        .secondaryProfession = [](uint32_t) { return s_self->secondary; },
        .playerProfession = [] { return s_self->primary; },
        .skill = [](uint32_t id) -> const ConstSkill * {
          // An id the test never added gives null, and find leaves the map unchanged.
          auto it = s_self->skills.find(id);
          return it == s_self->skills.end() ? nullptr : &it->second;
        },
        .skillCopies = [](uint32_t id) { return s_self->copies[id]; },
        .missionFlags = [] { return s_self->missionFlags; },
        .missionType = [] { return 0u; },
        .hero = [](uint32_t id) -> const ConstHero * {
          auto it = s_self->heroes.find(id);
          return it == s_self->heroes.end() ? nullptr : &it->second;
        },
        .heroComposite = [](uint32_t, uint32_t) -> HComposite { return nullptr; },
        .itemUnlockCost = [](uint32_t item) { return s_self->unlockCosts[item]; },
        .itemTargetType = [](uint32_t item) {
          // An item without an entry reports ITEM_TYPES, not the 0 that indexing the map would
          // give.
          auto it = s_self->targetTypes.find(item);
          return it == s_self->targetTypes.end() ? (uint32_t)ITEM_TYPES : it->second;
        },
        .itemProfession = [](uint32_t item) { return s_self->itemProfessions[item]; },
        .itemTypeText = [](uint32_t type, uint32_t flags) { return flags == 0x10000 ? 3000 + type : 100298u; },
        .skillListProc = FakeSkillListProc,
        .dollProc = FakeDollProc,
    };
    m_oldUnlock = VnUnlockSetServices(&FAKE);
  }
  void TearDown() override {
    VnUnlockSetServices(&m_oldUnlock);
    s_lists.clear();
    s_dollMessages.clear();
    s_self = nullptr;
    VnTest::TearDown();
  }

  // A skill of the table; linked: its pair (SKILLS for none).
  void Skill(uint32_t id, uint32_t flags = 0, uint32_t linked = SKILLS) {
    // Fields not set here stay zero, and adding the same id again replaces the earlier record.
    ConstSkill s = {};
    s.id = id;
    s.flags = flags;
    s.linkedSkill = linked;
    skills[id] = s;
  }

  static int32_t FakeSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    if (hdr->msgId == FRAME_MSG_CREATE)
      s_lists.erase(hdr->frameId);  // ids come back
    VnFakeSkillList &list = s_lists[hdr->frameId];
    // Meaningful only for messages that pass a number in the pointer argument; the others cast
    // param themselves.
    const uint32_t value = (uint32_t)(uintptr_t)param;
    switch (hdr->msgId) {
      case GM_CTL_SKILL_LIST_MSG_CLEAR:
        list.entries.clear();
        list.selection = {0, 0};
        return 1;
      case GM_CTL_SKILL_LIST_MSG_ADD_ENTRY:
        list.entries.push_back(*(const SkillListEntry *)param);
        return 1;
      case GM_CTL_SKILL_LIST_MSG_REMOVE_SKILL:
        // Removes one copy: entries for skills 5, 5, 9 become 5, 9 when the value is 5. The loop
        // must stop there, as erase invalidates the iterator. The selection is left alone.
        for (auto it = list.entries.begin(); it != list.entries.end(); ++it)
          if (it->skillId == value) {
            list.entries.erase(it);
            break;
          }
        return 1;
      case GM_CTL_SKILL_LIST_MSG_GET_SELECTION:
        *(SkillListEntry *)extra = list.selection;
        return 1;
      case GM_CTL_SKILL_LIST_MSG_GET_COPY_COUNT: {
        uint32_t n = 0;
        for (const SkillListEntry &e : list.entries)
          n += e.skillId == ((const SkillListEntry *)param)->skillId;
        *(uint32_t *)extra = n;
        return 1;
      }
      case GM_CTL_SKILL_LIST_MSG_SELECT_SKILL:
        // The last matching entry wins, and no match leaves {0, 0}. The parent is notified either
        // way.
        list.selection = {0, 0};
        for (const SkillListEntry &e : list.entries)
          if (e.skillId == value)
            list.selection = e;
        FrameNotifyParent(hdr->frameId, GM_CTL_SKILL_LIST_NOTIFY_SELECTION, &list.selection, nullptr);
        return 1;
      case GM_CTL_SKILL_LIST_MSG_SET_AGENT: list.agent = value; return 1;
      case GM_CTL_SKILL_LIST_MSG_SET_ENTRY_MASK: list.mask = value; return 1;
      case GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE: list.prefType = value; return 1;
      case GM_CTL_SKILL_LIST_MSG_SET_DESCRIPTION:
        list.description = param ? (const char16_t *)param : u"";
        return 1;
      default:
        return FrameDefProc(hdr, param, extra);
    }
  }
  static int32_t FakeDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
    // The range is half-open, so DOLL_MSG_EX itself is not recorded. Recorded or not, the message
    // goes on to the default handling.
    if (hdr->msgId >= DOLL_MSG_PAUSE && hdr->msgId < DOLL_MSG_EX)
      s_dollMessages.push_back(hdr->msgId);
    return FrameDefProc(hdr, param, extra);
  }

  // The text a coded string decodes to with the test's templates.
  std::u16string Decoded(const std::u16string &coded) {
    // Static so that the callback, which captures nothing, can write to it. Clearing it keeps an
    // earlier result from coming back if the callback does not run.
    static std::u16string s_text;
    s_text.clear();
    m_table.Decode(coded.c_str(), [](uint32_t, const char16_t *text) { s_text = text ? text : u""; }, 0);
    m_table.Update(0);
    return s_text;
  }
  static std::u16string MlText(uint32_t frame) {
    TArray<char16_t> coded(64);
    FrameSendMessage(frame, CTLML_MSG_GET_CODED_TEXT, nullptr, &coded);
    return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
  }
  // Tells the parent of the click directly, without passing through the button's own input
  // handling.
  static void Click(uint32_t button) { FrameNotifyParent(button, CTL_BTN_NOTIFY_CLICK, nullptr, nullptr); }
  static void Broadcast(uint32_t msg, const void *payload) {
    FrameBroadcastMessage(msg, (void *)payload, nullptr);
  }
  // The payload points at this function's own parameter, so it is valid only during the call.
  static void Stat(uint32_t stat) { Broadcast(UI_MSG_CHAR_STAT_CHANGED, &stat); }

  std::map<uint32_t, uint32_t> stats, copies, unlockCosts, targetTypes, itemProfessions;
  uint32_t unlocks[5] = {};
  uint32_t primary = 1, secondary = 0, missionFlags = 0;
  std::map<uint32_t, ConstSkill> skills;
  std::map<uint32_t, ConstHero> heroes;
  std::vector<uint32_t> choices;
  VnUnlockServices m_oldUnlock = {};
  static inline VnUnlockTest *s_self = nullptr;
  static inline std::map<uint32_t, VnFakeSkillList> s_lists;
  static inline std::vector<uint32_t> s_dollMessages;
};

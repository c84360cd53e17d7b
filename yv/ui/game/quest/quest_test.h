// The quest log's tests share this: a small world of challenges and mission
// objectives behind the log's seam, on the UI kit's rig.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchal.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/quest/quest.h"

// Runs the quest log against a small world in memory in place of the character client. SetUp
// points the global at the test's world and then installs a table of fake services, whose
// functions reach the world through that global. A test fills the world, opens the log, and then
// reads the frames or the recorded calls. Texts are handed out as pointers into the world's
// strings, so they hold good only while those strings are left alone. TearDown puts the former
// services back before it clears the global.
struct QuestFakeChallenge {
  std::u16string name;   // coded
  std::u16string group;  // coded
  uint32_t flags = 0;
  bool described = false;
  std::u16string description, objectives, location;  // coded
  uint32_t map = QUEST_NO_MAP;
  bool marked = false;
};

// Ids should be distinct, since the lookup by id does not stop at its first match.
struct QuestFakeInfo {
  uint32_t id;
  std::u16string text;  // coded
  uint32_t value;
};

struct QuestFakeWorld {
  std::map<uint32_t, QuestFakeChallenge> challenges;
  // The order in which ids are enumerated, which the map, sorted by id, could not keep.
  std::vector<uint32_t> order;
  // An id that is not among the challenges counts as no active quest.
  uint32_t active = CHAR_CHALLENGE_NONE;
  std::vector<QuestFakeInfo> infos;
  uint32_t map = 0;  // an outpost
  uint32_t mission = 3;
  std::map<uint32_t, std::u16string> mapNames;  // coded
  // What the log asked for, in order, as text such as "active 5", "clear" or "describe 7".
  std::vector<std::string> calls;

  // Adding an id again replaces its record but keeps its place, so an id added this way is
  // enumerated once.
  void Add(uint32_t id, const QuestFakeChallenge &c) {
    if (!challenges.count(id))
      order.push_back(id);
    challenges[id] = c;
  }
};
// The services are plain functions without a context argument, so they find the test's world here.
// It is set from SetUp to TearDown.
inline QuestFakeWorld *g_questWorld;

// Text 8 is "%str1%" in the fixture's string table, so the coded result decodes to the given text
// itself.
inline std::u16string QuestLiteral(const std::u16string &text) {
  return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0u);
}

inline const QuestServices QUEST_TEST_FAKE = {
    .challengeEnum =
        [](uint32_t *cursor) {
          // The cursor is an index that starts at 0. With the ids 5 and 9 the calls return 5, 9
          // and then the none value, where the cursor stays put.
          const auto &order = g_questWorld->order;
          return *cursor < order.size() ? order[(*cursor)++] : (uint32_t)CHAR_CHALLENGE_NONE;
        },
    .challengeGetText =
        [](uint32_t id, CharCliChallengeText *out) {
          *out = {u"", u"", 0};
          // An unknown id leaves the empty texts and zero flags set above, never null pointers.
          auto it = g_questWorld->challenges.find(id);
          if (it != g_questWorld->challenges.end())
            *out = {it->second.name.c_str(), it->second.group.c_str(), it->second.flags};
        },
    .challengeGetDescription =
        [](uint32_t id, CharCliChallengeDesc *out) {
          auto it = g_questWorld->challenges.find(id);
          // A challenge without a description fails like an unknown one, which stands for the time
          // before the server has sent it.
          if (it == g_questWorld->challenges.end() || !it->second.described)
            return false;
          *out = {it->second.description.c_str(), it->second.objectives.c_str(),
                  it->second.location.c_str(), it->second.map};
          return true;
        },
    .challengeGetActive =
        [](uint32_t *id, CharCliPosition *position, uint32_t *map) {
          // The outputs get their "nothing" values before the result is known, so a caller that
          // ignores a false return still reads defined values. An infinite position means there is
          // no marker.
          auto it = g_questWorld->challenges.find(g_questWorld->active);
          *id = 0;
          *position = {INFINITY, INFINITY, 0, 0};
          *map = QUEST_NO_MAP;
          if (it == g_questWorld->challenges.end())
            return false;
          *id = it->first;
          if (it->second.marked)
            *position = {1, 2, 0, 0};
          return true;
        },
    .challengeSetActive =
        [](uint32_t id) {
          // The change and the record of it are all that happens; no frame is told about it here.
          g_questWorld->active = id;
          g_questWorld->calls.push_back("active " + std::to_string(id));
        },
    .challengeClearActive =
        [] {
          g_questWorld->active = CHAR_CHALLENGE_NONE;
          g_questWorld->calls.push_back("clear");
        },
    .challengeAbandon =
        [](uint32_t id) { g_questWorld->calls.push_back("abandon " + std::to_string(id)); },
    .challengeRequestDescription =
        [](uint32_t id) { g_questWorld->calls.push_back("describe " + std::to_string(id)); },
    .questInfoEnum =
        [](uint32_t *cursor) {
          const auto &infos = g_questWorld->infos;
          return *cursor < infos.size() ? infos[(*cursor)++].id : (uint32_t)CHAR_CHALLENGE_NONE;
        },
    .questInfoGet =
        [](uint32_t id, const char16_t **text, uint32_t *value) {
          *text = u"";
          *value = 0;
          // The loop runs to the end, so with a repeated id the last record wins.
          for (const QuestFakeInfo &info : g_questWorld->infos)
            if (info.id == id) {
              *text = info.text.c_str();
              *value = info.value;
            }
        },
    .missionMap = [] { return g_questWorld->map; },
    .missionId = [] { return g_questWorld->mission; },
    .mapName = [](uint32_t map) -> const char16_t * {
      // An unknown map has no name, and null says so.
      auto it = g_questWorld->mapNames.find(map);
      return it == g_questWorld->mapNames.end() ? nullptr : it->second.c_str();
    },
};

class QuestTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    // The world has to be in place before the services are, or a fake could run with a null world.
    g_questWorld = &m_world;
    m_oldServices = QuestSetServices(&QUEST_TEST_FAKE);
    // The texts differ in their fixed words, so a decoded name shows which id was used; 1121, for
    // one, puts its name in brackets.
    const struct {
      uint32_t id;
      const char16_t *text;
    } TEXTS[] = {{1, u""},
                 {8, u"%str1%"},
                 {1121, u"[%str1%]"},
                 {1122, u"Mission objectives"},
                 {1123, u"Here: %str1%"},
                 {1124, u"Group one"},
                 {1125, u"%str1%"},
                 {71288, u"Second %str1%"},
                 {1126, u"Location: %str1%"},
                 {1127, u"Location: %str1% in %str2%"}};
    for (const auto &t : TEXTS)
      m_table.Set(0, t.id, t.text);
    m_world.mapNames[3] = QuestLiteral(u"Harbour");
  }
  void TearDown() override {
    // The fakes go first, since they read the global that is cleared next.
    QuestSetServices(&m_oldServices);
    g_questWorld = nullptr;
    UiCtlTest::TearDown();
  }

  // Frame passes with the string table's decodes delivered between them.
  void Steps(int n = 2) {
    for (int i = 0; i < n; ++i) {
      // The table runs ahead of the frames in each pass, so a text that a frame step asks for
      // waits for the next pass.
      m_table.Update(16);
      UiCtlTest::Steps(1);
    }
  }

  // The result has no description yet; a test that wants one sets the texts and the described flag
  // itself.
  static QuestFakeChallenge Challenge(const std::u16string &name, const std::u16string &group,
                                      uint32_t flags = 0) {
    QuestFakeChallenge c;
    c.name = QuestLiteral(name);
    c.group = QuestLiteral(group);
    c.flags = flags;
    return c;
  }

  // Creates the log at a fixed size and lets four passes go by, so that decoded texts and the
  // changes they cause can settle before the test looks.
  uint32_t Open() {
    uint32_t log = FrameCreate(m_parent, 0, 72, QuestLogProc, nullptr, u"Quest");
    FrameSetRect(log, {10, 10}, {360, 480});
    Steps(4);
    return log;
  }
  static uint32_t Groups(uint32_t log) {
    // The list child is a view, and the frame list of the groups is child 0 of its page.
    const uint32_t page = CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST));
    return FrameGetChild(page, 0);
  }
  // The items of a frame list in their order, by code.
  static std::vector<uint32_t> Items(uint32_t list) {
    std::vector<uint32_t> codes;
    // Frame 0 asks for the first item, and after that the last code asks for the one behind it.
    // The walk ends when no frame comes back, so an empty list gives an empty result.
    for (uint32_t frame = 0, code = 0;;) {
      CtlFrameListGetRelativeItem(list, frame ? CTL_FRAMELIST_NEXT : CTL_FRAMELIST_FIRST, code,
                                  &frame, &code);
      if (!frame)
        return codes;
      codes.push_back(code);
    }
  }
  // Goes by the group's code to its frame and from there to its list of entries; code 0 is the
  // group of the mission and the current map.
  static uint32_t Entries(uint32_t log, uint32_t groupCode) {
    return FrameGetChild(CtlFrameListGetItemFrameId(Groups(log), groupCode),
                         QUEST_GROUP_CHILD_ENTRIES);
  }
  static QuestTag Selected(uint32_t log) {
    // This start value shows up in a comparison if the list writes no tag.
    QuestTag tag = {9, 9};
    FrameSendMessage(FrameGetChild(log, QUEST_LOG_CHILD_LIST), QUEST_LIST_MSG_GET_SELECTED,
                     nullptr, &tag);
    return tag;
  }
  static uint32_t DetailsPage(uint32_t log) {
    return CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_DETAILS));
  }
  static QuestTag Shown(uint32_t log) {
    // Without a details page the answer is the tag for nothing selected.
    QuestTag tag = {QUEST_TYPE_NONE, (uint32_t)-1};
    if (uint32_t page = DetailsPage(log))
      FrameSendMessage(page, QUEST_PAGE_MSG_GET_TAG, nullptr, &tag);
    return tag;
  }
  // The player presses an entry with the left button.
  void Press(uint32_t log, uint32_t groupCode, uint32_t entryCode) {
    uint32_t entry = CtlFrameListGetItemFrameId(Entries(log, groupCode), entryCode);
    ASSERT_TRUE(entry);
    // Sends the notice that the entry itself sends on a press of button 0, so no mouse position is
    // needed.
    FrameNotifyParent(entry, QUEST_ENTRY_NOTIFY_SELECT_ME, nullptr, nullptr);
    Steps();
  }

  // The calls that choose the active quest.
  std::vector<std::string> Calls() const {
    std::vector<std::string> out;
    // Requests for descriptions are left out, so tests of the active quest need not know when a
    // page asks for its text.
    for (const std::string &call : m_world.calls)
      if (call.rfind("describe", 0) != 0)
        out.push_back(call);
    return out;
  }

  QuestFakeWorld m_world;
  QuestServices m_oldServices = {};
};

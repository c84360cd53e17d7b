// Fuzzing entry of the quest log: the input is a run of the character
// client's challenge and objective news as the log hears them (quests of
// any id, flags and texts added, removed, made active and described;
// objectives added, done and reworded), mixed with the player's presses
// on entries, group headers, the abandon button and its confirmation, on a
// log open over a world of the input's own making. Each step also hands
// the objectives splitter, the location line and the grouping random
// texts. No input may crash or assert.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlmsgbox.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "testing/ui/uitext.h"
#include "yv/char/cli/ccchal.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/quest/quest.h"

namespace {

// Taken inside the rig's set-up callback once decoding has started. It has to be current whenever
// the harness calls into frames or texts.
PropContext *s_props;
PropContext *s_outside;  // current again between inputs, as at exit

// Owns the strings whose raw pointers the services hand out, so those pointers last only until the
// record is changed or erased. A record starts undescribed, and its description is refused until a
// description event fills it.
struct Challenge {
  std::u16string name, group, description, objectives, location;
  uint32_t flags = 0;
  uint32_t map = QUEST_NO_MAP;
  bool described = false;
};

// One world serves all inputs of the process: the rig, texts and parent frame stay, while the
// challenges, infos, active id and map are reset at the start of each input.
struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
  std::map<uint32_t, Challenge> challenges;
  // The ids in the order they were added, which the map cannot keep. Each id in challenges stands
  // here exactly once, so both must change together.
  std::vector<uint32_t> order;
  uint32_t active = 0xFFFFFFFF;
  std::vector<std::pair<uint32_t, std::u16string>> infos;
  uint32_t map = 0;
  std::u16string mapName;
};

// Global because the service functions are plain pointers without captures and have no other way
// to reach the state.
World *world;

// The rig's passes run in the event context; the window's calls use its
// properties (the text module's context among them) too.
void Step() {
  world->texts.Update(16);
  world->rig->Step(16);
  PropContextSet(s_props);
}

const QuestServices SERVICES = {
    .challengeEnum =
        [](uint32_t *cursor) {
          // The cursor is an index into order, moved past the id returned. With order {5, 2} the
          // calls give 5, 2 and then the end mark 0xFFFFFFFF.
          return *cursor < world->order.size() ? world->order[(*cursor)++] : 0xFFFFFFFFu;
        },
    .challengeGetText =
        [](uint32_t id, CharCliChallengeText *out) {
          *out = {u"", u"", 0};
          auto it = world->challenges.find(id);
          if (it != world->challenges.end())
            *out = {it->second.name.c_str(), it->second.group.c_str(), it->second.flags};
        },
    .challengeGetDescription =
        [](uint32_t id, CharCliChallengeDesc *out) {
          auto it = world->challenges.find(id);
          if (it == world->challenges.end() || !it->second.described)
            return false;
          *out = {it->second.description.c_str(), it->second.objectives.c_str(),
                  it->second.location.c_str(), it->second.map};
          return true;
        },
    .challengeGetActive =
        [](uint32_t *id, CharCliPosition *position, uint32_t *map) {
          *id = 0;
          *position = {INFINITY, INFINITY, 0, 0};
          *map = QUEST_NO_MAP;
          // The active id may name a challenge that is not listed, since the set-active event
          // takes any id. The outputs then keep the neutral values set above.
          if (!world->challenges.count(world->active))
            return false;
          *id = world->active;
          return true;
        },
    .challengeSetActive = [](uint32_t id) { world->active = id; },
    .challengeClearActive = [] { world->active = 0xFFFFFFFF; },
    .challengeAbandon = [](uint32_t) {},
    .challengeRequestDescription = [](uint32_t) {},
    .questInfoEnum =
        [](uint32_t *cursor) {
          return *cursor < world->infos.size() ? world->infos[(*cursor)++].first : 0xFFFFFFFFu;
        },
    .questInfoGet =
        [](uint32_t id, const char16_t **text, uint32_t *value) {
          *text = u"";
          *value = 0;
          // Ids can repeat in infos, and the loop runs to the end, so the text added last wins for
          // a repeated id.
          for (const auto &info : world->infos)
            if (info.first == id)
              *text = info.second.c_str();
        },
    .missionMap = [] { return world->map; },
    .missionId = [] { return 3u; },
    .mapName = [](uint32_t map) -> const char16_t * {
      // Maps divisible by 3 have no name, so map 0 gives null while 1 and 2 give the harbour text.
      return map % 3 ? world->mapName.c_str() : nullptr;
    },
};

World *Start() {
  if (world)
    return world;
  world = new World;
  // Saved before the rig is built, because building it changes the current context.
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  QuestSetServices(&SERVICES);
  // The pattern shows two parameters, so both parts of a composed text get expanded. Id 8 is also
  // the one that Text and mapName wrap their literals in.
  for (uint32_t id : {1u, 8u, 1121u, 1122u, 1123u, 1124u, 1125u, 1126u, 1127u, 71288u})
    world->texts.Set(0, id, u"%str1% %str2%");
  world->mapName = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Harbour", 0u);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  // The rig goes before the graphics core's own statics check that
  // nothing is left.
  atexit([] {
    // The order matters: the frames go while the rig and its context still live, then the rig, and
    // the world last, because the service functions and the lines before it read through it.
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    QuestSetServices(nullptr);
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

// Turns the input into choices. Once the bytes run out each further read gives 0, so a half-read
// event still completes with defined values and nothing is read past the end.
struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  // Lowest byte first: 01 02 00 00 gives 0x201.
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
  // An id: mostly small, sometimes at the edges of the entry range.
  uint32_t Id() {
    // Case 0 gives 0x7fffffff, which equals QUEST_CHALLENGE_ID_LIMIT and has no entry code, or
    // 0x7ffffffe, the last id that has one. The default keeps to 0 to 7 so that later events often
    // hit a quest already listed.
    switch (Byte() % 8) {
      case 0: return 0x7fffffff - (Byte() & 1);
      case 1: return Word();
      default: return Byte() % 8;
    }
  }
  // A text: a coded literal of input characters (marker-rich), a bare
  // text id, or raw words that may not be a coded text at all.
  std::u16string Text() {
    const uint32_t kind = Byte() % 4;
    const uint32_t length = Byte() % 24;
    std::u16string s;
    // Twelve characters before the terminator, matching the remainder by 12 below, so the
    // terminating zero is never picked. They hold the pieces of the "{s}" and "{sc}" markers in
    // both cases.
    static const char16_t ALPHABET[] = u"{sScC} ab\x00e9<>";
    for (uint32_t i = 0; i < length; ++i)
      s += kind == 3 ? (char16_t)(Byte() | (Byte() << 8)) : ALPHABET[Byte() % 12];
    // Raw words may contain a zero; cutting there makes the string's length agree with what a
    // reader of c_str() sees.
    s.erase(std::find(s.begin(), s.end(), u'\0'), s.end());
    switch (kind) {
      case 0: return TextEncodeId(1 + Byte() % 8);
      case 1:
      case 2:
        if (s.empty())
          return u"";
        return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, s.c_str(), 0u);
      default: return s;
    }
  }
};

// Picks a group of the log's list by pick and returns it, with its first entry in entryOut. When
// there is no list or no group it returns 0 and leaves entryOut alone, so callers set that to 0
// beforehand.
uint32_t PressableEntry(uint32_t log, uint32_t pick, uint32_t *entryOut) {
  const uint32_t page = CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST));
  const uint32_t groups = page ? FrameGetChild(page, 0) : 0;
  if (!groups)
    return 0;
  std::vector<uint32_t> entries;
  // Walks the groups: the first call asks for the first item, later ones for the item after the
  // last code, until no frame comes back.
  for (uint32_t group = 0, code = 0;;) {
    CtlFrameListGetRelativeItem(groups, group ? CTL_FRAMELIST_NEXT : CTL_FRAMELIST_FIRST, code,
                                &group, &code);
    if (!group)
      break;
    entries.push_back(group);
  }
  if (entries.empty())
    return 0;
  // Wraps the input byte onto the groups found: pick 7 with three groups takes index 1.
  const uint32_t group = entries[pick % entries.size()];
  const uint32_t list = FrameGetChild(group, QUEST_GROUP_CHILD_ENTRIES);
  uint32_t entry = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &entry, &code);
  *entryOut = entry;
  return group;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  // The previous input ended in the outside context, so the rig's has to be made current before
  // any frame call.
  PropContextSet(s_props);
  Reader in = {data, size};
  w->challenges.clear();
  w->order.clear();
  w->infos.clear();
  w->active = 0xFFFFFFFF;
  w->map = in.Byte() % 2;
  // Up to three quests exist before the log is created, so it has to find them by enumeration and
  // not through added messages.
  for (uint32_t n = in.Byte() % 4; n--;) {
    const uint32_t id = in.Id();
    // A repeated id overwrites its record below but must not enter order twice, or the enumeration
    // would list the quest twice.
    if (!w->challenges.count(id))
      w->order.push_back(id);
    Challenge &c = w->challenges[id];
    c.name = in.Text();
    c.group = in.Text();
    c.flags = in.Byte();
  }
  uint32_t log = FrameCreate(w->parent, 0, 72, QuestLogProc, nullptr, u"Quest");
  FrameSetRect(log, {10, 10}, {360, 480});
  // Ends when the input is used up, after 48 events, or as soon as the log's frame is gone, since
  // the events address its children.
  for (int ops = 0; in.n && ops < 48 && FrameIsValid(log); ++ops) {
    switch (in.Byte() % 12) {
      case 0: {
        const uint32_t id = in.Id();
        if (!w->challenges.count(id))
          w->order.push_back(id);
        Challenge &c = w->challenges[id];
        c.name = in.Text();
        c.group = in.Text();
        c.flags = in.Byte();
        const CharCliChallengeNotice notice = {id, 0, 0, 0, 0, 0, c.flags};
        // Sent after the record is stored, because the log reads the quest back through the
        // services when it hears the news.
        FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_ADDED, (void *)&notice, nullptr);
        break;
      }
      case 1: {
        const uint32_t id = in.Id();
        // Here the message goes first, so the log handles the removal while the record can still
        // be read. An unknown id is announced too and then erases nothing.
        FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_REMOVED, (void *)&id, nullptr);
        w->challenges.erase(id);
        w->order.erase(std::remove(w->order.begin(), w->order.end(), id), w->order.end());
        break;
      }
      case 2: {
        const CharCliChallengeNotice notice = {in.Id(), 0, 0, 0, 0, 0, 0};
        // Any id is accepted, listed or not, so the log also hears of an active quest it cannot
        // find.
        w->active = notice.id;
        FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_SET_ACTIVE, (void *)&notice, nullptr);
        break;
      }
      case 3: {
        const uint32_t id = in.Id();
        auto it = w->challenges.find(id);
        if (it == w->challenges.end())
          break;
        it->second.described = true;
        it->second.description = in.Text();
        it->second.objectives = in.Text();
        it->second.location = in.Text();
        // An odd byte means no map; otherwise the map is 0 to 999, which can also land on
        // QUEST_NO_MAP itself.
        it->second.map = in.Byte() & 1 ? QUEST_NO_MAP : in.Word() % 1000;
        const CharCliChallengeNotice notice = {id, 0, 0, 0, 0, 0, 0};
        FrameBroadcastMessage(UI_MSG_CHAR_CHALLENGE_DESC, (void *)&notice, nullptr);
        break;
      }
      case 4: {
        const uint32_t id = in.Byte() % 6;
        const std::u16string text = in.Text();
        w->infos.push_back({id, text});
        // Points at the stored copy, the same string that questInfoGet hands out for this entry.
        const CharCliQuestInfoNotice notice = {id, w->infos.back().second.c_str(), in.Byte() % 4u};
        FrameBroadcastMessage(UI_MSG_CHAR_QUEST_INFO_ADDED, (void *)&notice, nullptr);
        break;
      }
      case 5: {
        const uint32_t id = in.Byte() % 6;
        // The text is replaced by position in the list, while the message carries the id itself,
        // so the two may concern different objectives or the id may match none.
        if (in.Byte() & 1 && !w->infos.empty())
          w->infos[id % w->infos.size()].second = in.Text();
        FrameBroadcastMessage(in.Byte() & 1 ? UI_MSG_CHAR_QUEST_INFO_DONE : UI_MSG_CHAR_QUEST_INFO_TEXT,
                              (void *)&id, nullptr);
        break;
      }
      case 6: {
        uint32_t entry = 0;
        const uint32_t group = PressableEntry(log, in.Byte(), &entry);
        // Selects the entry if the group has one, otherwise the group itself.
        if (entry)
          FrameNotifyParent(entry, QUEST_ENTRY_NOTIFY_SELECT_ME, nullptr, nullptr);
        else if (group)
          FrameNotifyParent(group, QUEST_GROUP_NOTIFY_SELECT_ME, nullptr, nullptr);
        break;
      }
      case 7: {
        uint32_t entry = 0;
        if (uint32_t group = PressableEntry(log, in.Byte(), &entry))
          FrameNotifyParent(FrameGetChild(group, QUEST_GROUP_CHILD_HEADER), UI_GROUP_NOTIFY_TOGGLED,
                            (void *)(uintptr_t)(in.Byte() & 1), nullptr);
        break;
      }
      case 8:
        // Sent in the button's name without checking whether it is shown or enabled, so the log
        // must cope with a press in any state.
        FrameNotifyParent(FrameGetChild(log, QUEST_LOG_CHILD_ABANDON), CTL_BTN_NOTIFY_CLICK,
                          nullptr, nullptr);
        break;
      case 9:
        // The box is looked up afresh; when no confirmation is open, nothing is sent and no byte
        // is read.
        if (uint32_t box = FrameGetChild(log, QUEST_LOG_CHILD_CONFIRM))
          FrameNotifyParent(FrameGetChild(box, in.Byte() & 1 ? DLG_MSG_CHILD_OK : DLG_MSG_CHILD_CANCEL),
                            CTL_BTN_NOTIFY_CLICK, nullptr, nullptr);
        break;
      case 10:
        // Changes the map with no message, so the log meets the new value only when it next asks
        // missionMap. Map 0 counts as an outpost.
        w->map = in.Byte() % 3;
        break;
      default: {
        // The rules on their own, with texts of any shape.
        const std::u16string text = in.Text(), other = in.Text();
        TArray<QuestObjective> tasks(4);
        QuestSplitObjectives(text.c_str(), &tasks);
        TextWordArray line;
        // Half the runs pass a null map name, which together with an empty text exercises the case
        // of neither part being there.
        QuestLocationLine(&line, text.c_str(), in.Byte() & 1 ? other.c_str() : nullptr);
        QuestGroupInfo group;
        QuestGroupOf(in.Byte() & 1, in.Byte(), text.c_str(), other.c_str(), &group);
        // The only pass inside the loop: events of the other kinds pile up until this one or the
        // end of the input.
        Step();
        break;
      }
    }
  }
  // An event may already have closed the log, so it is destroyed only if still valid. The step
  // after it runs a last pass while this input's records still exist.
  if (FrameIsValid(log))
    FrameDestroy(log);
  Step();
  PropContextSet(s_outside);
  return 0;
}

// Fuzzing entry of the party search window: the input is a sequence of
// what the game server tells the party client of advertised parties
// (entries with any texts and values, changes, deletions, the own entry,
// request marks), the player's clicks on entries and buttons, the language
// preference and the window closed and opened again. Nothing may assert,
// and the list must always hold exactly one entry per advertised party.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "base/rtl/prop.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlpage.h"
#include "engine/frame/frame.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "yv/party/cli/partycli.h"
#include "yv/party/cli/partycli_internal.h"
#include "yv/ui/game/gmcontext.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptsearchwin.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

enum : uint32_t { IDS = 24, DISTRICT = 2, LANGUAGE = 4 };

PropContext *s_props;  // the rig's event context, where the party client's records live
bool s_leader;
uint32_t s_anyLanguage;

void Check(bool ok) {
  if (!ok)
    abort();
}

UiRig *Rig() {
  static std::unique_ptr<UiRig> rig = [] {
    // The rig's event context holds the text module's context the entries'
    // texts encode with.
    static UiStringTable texts;
    auto r = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
      FrameRigStartDecoding(rig);
      s_props = PropContextGet();
    }));
    PropContextSet(s_props);
    // The context holds the party client's records, as the game connection
    // fills them.
    static PartyCliServices party = *PartyCliGetServices();
    party.send = [](const MsgFieldValue *, uint32_t) {};
    party.broadcast = [](uint32_t msg, const void *payload) {
      FrameBroadcastMessage(msg, (void *)payload, nullptr);
    };
    party.log = [](uint32_t, const char *) {};
    PartyCliSetServices(&party);
    static PtUtilServices util = *PtUtilSetServices(nullptr);
    util.mapKind = [] { return (uint32_t)PT_MAP_OUTPOST; };
    util.log = [](const char *) {};
    util.isObserver = [] { return false; };
    util.playerId = [] { return 1u; };
    util.playerName = [](uint32_t) { return u"Player"; };
    util.teamName = [](uint32_t) { return u"Team"; };
    util.missionWord = [](uint32_t word) { return word == PT_MISSION_WORD_MAX_PARTY ? 8u : 0u; };
    util.territory = [] { return 1u; };
    util.teamColor = [](uint32_t) { return 0u; };
    util.teamRank = [](uint32_t) { return 0u; };
    util.agentPlayerId = [](uint32_t agent) { return agent; };
    util.agentClassFlags = [](uint32_t) { return 0u; };
    PtUtilSetServices(&util);
    static PtSearchServices search = {};
    search.isLeader = [] { return s_leader; };
    search.district = [] { return (int32_t)DISTRICT; };
    search.districtLanguage = [] { return (uint32_t)LANGUAGE; };
    search.prefFlag = [](uint32_t pref) {
      return pref == PT_SEARCH_PREF_ANY_LANGUAGE ? s_anyLanguage : 0u;
    };
    search.filterText = [](char16_t *text) {
      for (; *text; ++text)
        if (*text == u'#')
          *text = u'-';
    };
    // No heroes and no henchmen: the window shows the parties.
    search.heroEnumPool = [](uint32_t *) -> const CharCliHeroPoolEntry * { return nullptr; };
    search.henchmanEnum = [](uint32_t *) { return 0u; };
    search.setPrefFlag = [](uint32_t pref, uint32_t value) {
      if (pref == PT_SEARCH_PREF_ANY_LANGUAGE)
        s_anyLanguage = value;
    };
    PtSearchSetServices(&search);
    GmContextCreate();
    return r;
  }();
  return rig.get();
}

// Reads the input a byte at a time; zeros once it runs out.
struct Input {
  const uint8_t *data;
  size_t size, at = 0;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t Value() {
    uint8_t b = Byte();
    return b & 0x80 ? 0xffffff00u | b : b;  // now and then near the top of the range
  }
  // Any units, with or without a terminator within the field.
  void Text(char16_t *out, uint32_t chars) {
    const uint32_t length = Byte() % (chars + 2);
    for (uint32_t i = 0; i < chars; ++i)
      out[i] = i < length ? (char16_t)(Byte() | (Byte() & 1 ? 0xd800 : 0)) : 0;
  }
};

uint32_t OpenWindow(uint32_t host) {
  uint32_t win = FrameCreate(host, 0, 0, PtSearchWindowProc, nullptr, nullptr);
  Check(win != 0);
  FrameSetRect(win, {0, 0}, {400, 300});
  return win;
}

uint32_t PartyList(uint32_t win) {
  return CtlPageGetPageFrame(FrameGetChild(win, PT_SEARCH_CHILD_LIST), PT_SEARCH_LIST_PARTIES);
}

// One list entry per advertised party (id 0 names none), and no other.
void CheckList(uint32_t win) {
  uint32_t list = PartyList(win);
  Check(list != 0);
  for (uint32_t id = 0; id < IDS + 2; ++id) {
    const PartyCliSearchEntry *entry = PartyCliGetSearchEntry(id);
    Check((FrameGetChild(list, (int32_t)id) != 0) == (entry != nullptr && id != 0));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || !Rig()->Ok())
    return 0;
  Input in{data, size};
  s_leader = in.Byte() & 1;
  s_anyLanguage = 0;
  uint32_t host = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  uint32_t win = OpenWindow(host);
  while (in.at < in.size) {
    const uint8_t op = in.Byte();
    const uint32_t id = in.Byte() % IDS;
    switch (op % 11) {
      case 0:
      case 1: {
        PartyCliSearchEntry e = {};
        e.searchId = id;
        e.value16 = in.Byte() & 1 ? DISTRICT : in.Value();
        e.value = in.Byte() & 1 ? LANGUAGE : in.Value();
        e.value6 = in.Value();
        e.value7 = in.Value();
        e.kind = in.Value();
        e.value3 = in.Value();
        in.Text(e.comment, PARTY_SEARCH_COMMENT_CHARS);
        in.Text(e.name, PARTY_SEARCH_NAME_CHARS);
        for (uint32_t &v : e.values)
          v = in.Value();
        e.value32 = in.Value();
        PartyCliStoreSearchEntry(e);
        break;
      }
      case 2:
        PartyCliDeleteSearchEntry(id);
        break;
      case 3:
        PartyCliSetOwnSearchId(id);
        break;
      case 4:
        PartyCliUpdateSearchEntry(in.Byte() & 1 ? 486 : 488, id, in.Value(), in.Value());
        break;
      case 5:
        PartyCliMarkSearchRequest(id, in.Byte() % IDS, in.Byte() & 1);
        break;
      case 6:
        if (uint32_t item = FrameGetChild(PartyList(win), (int32_t)id))
          FrameNotifyParent(item, in.Byte() & 1 ? PT_SEARCH_ITEM_NOTIFY_ACTIVATE
                                                : PT_SEARCH_ITEM_NOTIFY_SELECT,
                            nullptr, nullptr);
        break;
      case 7:
        if (uint32_t button = FrameGetChild(win, (int32_t)(id % 10)); button && id % 10 != 4)
          FrameSendMessage(button, CTL_BTN_MSG_CLICK, nullptr, nullptr);
        break;
      case 8: {
        s_anyLanguage ^= 1;
        MsgFieldValue rec[1] = {PT_SEARCH_PREF_ANY_LANGUAGE};
        FrameBroadcastMessage(PT_SEARCH_MSG_PREF_CHANGED, rec, nullptr);
        break;
      }
      case 9:
        s_leader = !s_leader;
        FrameBroadcastMessage(UI_MSG_PARTY_LEADER, nullptr, nullptr);
        break;
      default:
        FrameDestroy(win);
        win = OpenWindow(host);
        break;
    }
    Rig()->Step(16);
    PropContextSet(s_props);
    CheckList(win);
  }
  FrameDestroy(host);
  PartyCliClear();
  Check(PartyCliGetSearchEntry(0) == nullptr);
  return 0;
}

// Fuzzing entry of the observed-parties HUD: the input is a sequence of
// ranking messages (counts and team tokens from a small range, so that
// unknown teams, repeats and reorders are common), pointer moves into and
// out of the HUD and new HUD sizes. After every layout the HUD must show
// exactly the best-ranked teams that fit, one roster each, and be hidden
// when no team is known.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <set>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frame.h"
#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frplace_internal.h"
#include "engine/frame/frrig_test.h"
#include "yv/char/cli/ccpet.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/observe/obhudwin.h"

namespace {

void Check(bool ok) {
  if (!ok)
    abort();
}

// Tokens 1 to 15 name teams 1 to 15; 0 and 16 or more name none.
uint32_t FindTeam(uint32_t token, uint32_t) {
  return token && token < 16 ? token : 0;
}

int32_t RosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_MEASURE && param) {
    auto *rec = (FrameMeasureRec *)param;
    rec->desired->x = 100;
    rec->desired->y = 40;
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

UiRig *Rig() {
  static std::unique_ptr<UiRig> rig = [] {
    auto r = std::make_unique<UiRig>(FrameRigOptions(FrameRigStart));
    static ObServices services = {};
    services.findTeam = FindTeam;
    services.refreshParties = [] {};
    services.rosterProc = RosterProc;
    services.log = [](const char *) {};
    ObSetServices(&services);
    return r;
  }();
  return rig.get();
}

void CheckShown(uint32_t list, const std::vector<uint32_t> &ranked, float width) {
  std::vector<uint32_t> known;
  for (uint32_t token : ranked)
    if (uint32_t team = FindTeam(token, 0))
      known.push_back(team);
  Check(FrameIsShown(list) == !known.empty());
  uint32_t columns = width > 0 ? (uint32_t)((width + 219) / 220) : 0;
  std::set<uint32_t> want;
  for (size_t i = 0; i < known.size() && i < columns; ++i)
    want.insert(known[i]);
  std::set<uint32_t> shown;
  size_t count = 0;
  for (uint32_t c = FrameGetRelative(list, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(list, FRAME_RELATION_NEXT_CHILD, c)) {
    if (!FrameIsShown(c))
      continue;
    ++count;
    shown.insert((uint32_t)(FrameGetCode(c) - (int32_t)OB_HUD_ROSTER_CODE));
  }
  Check(count == shown.size());
  Check(shown == want);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1 || !Rig()->Ok())
    return 0;
  uint32_t parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(parent, {0, 0}, {1600, 600});
  uint32_t hud = FrameCreate(parent, 0, 88, ObPartiesHudProc, nullptr, nullptr);
  float width = 20.0f + (float)data[0] * 4;
  FrameSetRect(hud, {0, 0}, {width, 200});
  FrameBroadcastMessage(UI_MSG_PARTY_OBSERVED_READY, nullptr, nullptr);
  FrameLayoutPass();
  uint32_t list = FrameGetChild(hud, OB_HUD_CHILD_LIST);
  Check(list != 0);

  std::vector<uint32_t> ranked;  // the last ranking applied
  bool inside = false;
  size_t at = 1;
  while (at < size) {
    uint8_t op = data[at++];
    switch (op & 3) {
      case 0:
      case 1: {
        // A ranking: the char client never repeats a token in one message.
        uint32_t count = op >> 2;
        std::vector<uint32_t> tokens;
        std::set<uint32_t> seen;
        for (uint32_t i = 0; i < count && at < size; ++i) {
          uint32_t token = data[at++] & 31;
          if (seen.insert(token).second)
            tokens.push_back(token);
        }
        CharCliObserverNotice notice = {(uint32_t)tokens.size(), tokens.data()};
        FrameBroadcastMessage(UI_MSG_CHAR_OBSERVER_PARTIES, &notice, nullptr);
        if (!inside)
          ranked = tokens;
        break;
      }
      case 2: {
        inside = op & 4;
        FrameMouseOverRec rec = {inside ? list : parent, 0};
        CMsg::Broadcast(FRAME_MSG_MOUSE_OVER_FRAME, &rec, nullptr);
        break;
      }
      case 3:
        width = 20.0f + (float)(op >> 2) * 24;
        FrameSetRect(hud, {(float)(op & 4) * 100, 0}, {width, 200});
        break;
    }
    FrameLayoutPass();
    // The list is as wide as its teams ask for within the HUD; its rosters
    // share the width inside its insets.
    FramePoint size2;
    FrameGetPlacement(list, nullptr, &size2, nullptr, nullptr);
    FrameRect insets = {0, 0, 0, 0};
    FrameGetInsets(&insets, list);
    CheckShown(list, ranked, size2.x - insets.x0 - insets.x1);
  }
  FrameDestroy(parent);
  return 0;
}

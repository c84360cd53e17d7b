// The local player's add-hero list under his own party entry: a drop list
// of the pool's heroes that are not in play.
#include <vector>

#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccquery.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmagentlabel.h"
#include "yv/ui/game/party/ptentry.h"
#include "yv/ui/game/party/ptsearch.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

// Keeps a drop list as child 0 of its frame and turns a choice in it into a request to add that
// hero. Creation builds and fills the list, settles whether the frame is shown, then registers for
// the messages that can change either. Fill rebuilds the rows and UpdateShown decides visibility;
// both read the hero pool afresh, so no copy is kept between messages. A choice doesn't touch the
// rows itself: they change when a hero message comes back.
enum : uint32_t {
  DROP_STYLE = 0x2300,
  TEXT_CHOOSE = 50539,
  TEXT_NAME = 1222,
  PROFESSIONS = 10,
  MAX_ACTIVE = 7,
};
constexpr float INDENT = 20, MAX_HEIGHT = 150;

void Fill(uint32_t drop) {
  // Rows are rebuilt from nothing, and the selection returns to the prompt in row 0. The prompt
  // carries data 0, which the select handler takes as no hero.
  FrameSendMessage(drop, CTL_DROPLIST_MSG_CLEAR, nullptr, nullptr);
  CtlDropListAdd first = {TextEncodeId(TEXT_CHOOSE), 0};
  FrameSendMessage(drop, CTL_DROPLIST_MSG_ADD_ITEM, &first, nullptr);
  FrameSendMessage(drop, CTL_DROPLIST_MSG_SET_SELECTION, (void *)0, nullptr);
  std::vector<const CharCliHeroPoolEntry *> pool;
  uint32_t cursor = 0;
  while (const CharCliHeroPoolEntry *hero = PtSearchEnumHeroes(&cursor))
    pool.push_back(hero);
  // One pass over the pool for each profession groups the rows by first profession and keeps pool
  // order within a group: professions 3, 1, 3 are listed as 1, 3, 3. A hero whose first value is 0
  // or above 10 gets no row.
  for (uint32_t profession = 1; profession <= PROFESSIONS; ++profession)
    for (const CharCliHeroPoolEntry *hero : pool) {
      if (hero->values[0] != profession || hero->agent)
        continue;
      // A hero's own name goes before the stock one; if that is null too, the row gets an empty
      // name.
      const char16_t *name = hero->name[0] ? hero->name : CharCliHeroGetNameText(hero->hero);
      const char16_t *info = GmAgentInfoText(hero->level, PtSearchProfession(hero->values[0]),
                                               PtSearchProfession(hero->values[1]));
      CtlDropListAdd add = {TextEncodeIdArgs(TEXT_NAME, TEXT_PARAM_CODED_FIRST, info,
                                             TEXT_PARAM_LITERAL_FIRST + 1, name ? name : u"", 0u),
                            hero->hero};
      // Disabled heroes keep their row, but as a disabled item.
      bool disabled = hero->flags & CHAR_HERO_FLAG_DISABLED;
      FrameSendMessage(drop, disabled ? CTL_DROPLIST_MSG_ADD_DISABLED_ITEM
                                      : CTL_DROPLIST_MSG_ADD_ITEM,
                       &add, nullptr);
    }
}

// Shown while the party has room and the player has heroes left to add;
// a locked membership hides it too.
void UpdateShown(uint32_t frame) {
  uint32_t cursor = 0, pool = 0, active = 0;
  while (const CharCliHeroPoolEntry *hero = PtSearchEnumHeroes(&cursor)) {
    ++pool;
    active += hero->agent ? 1 : 0;
  }
  // The limit is the smaller of the pool and seven. With 3 heroes the frame hides once 3 are
  // active, with 12 once 7 are; an empty pool hides it at once, as 0 < 0 fails. Disabled heroes
  // count in the pool as well.
  uint32_t most = pool < MAX_ACTIVE ? pool : (uint32_t)MAX_ACTIVE;
  bool shown = PtUtilGetMemberCount(0) < PtUtilGetMaxPartySize() && active < most &&
               !PartyCliIsMembershipLocked();
  // The parent is laid out again only on a real change, since showing or hiding alters the room
  // its children need.
  if (shown != FrameIsShown(frame)) {
    FrameShow(frame, shown);
    if (uint32_t parent = FrameGetParent(frame))
      FrameInvalidateLayout(parent);
  }
}

}  // namespace

int32_t PtAddHeroListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // Class messages come without a frame.
  uint32_t drop = frame && hdr->msgId != FRAME_MSG_CREATE ? FrameGetChild(frame, 0) : 0;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (uint32_t list = FrameCreate(frame, DROP_STYLE, 0, UiCtlDropListProc, nullptr, nullptr)) {
        const float most = MAX_HEIGHT;
        FrameSendMessage(list, CTL_DROPLIST_MSG_SET_MAX_HEIGHT, (void *)&most, nullptr);
        Fill(list);
      }
      UpdateShown(frame);
      for (uint32_t msg : {(uint32_t)UI_MSG_CHAR_HERO_ACTIVATED, (uint32_t)UI_MSG_CHAR_HERO_ADDED,
                           (uint32_t)UI_MSG_CHAR_HERO_DEACTIVATED,
                           (uint32_t)UI_MSG_CHAR_HERO_DISABLED, (uint32_t)UI_MSG_CHAR_HERO_ENABLED,
                           (uint32_t)UI_MSG_PARTY_LOCK})
        FrameRegisterMessage(frame, msg);
      PtUtilRegisterPartyChangeMsgs(frame);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // Selections reported while the frame is being destroyed are dropped, so closing the window
      // can't add a hero.
      if (auto *rec = (const FrameNotifyRec *)param;
          rec && rec->childCode == 0 && rec->notifyId == CTL_DROPLIST_NOTIFY_SELECT && drop &&
          !FrameIsDestroying(frame)) {
        // Stays -1 if the list gives no answer. Only an index above 0 is looked up, which leaves
        // out both that case and the prompt.
        int32_t index = -1;
        FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_SELECTION, nullptr, &index);
        CtlDropListData data = {(uint32_t)index, 0};
        if (index > 0)
          FrameSendMessage(drop, CTL_DROPLIST_MSG_GET_ITEM_DATA, &data, nullptr);
        if (index > 0 && data.data)
          PtSearchAddHero(data.data);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param; rec && drop)
        FrameSetRect(drop, {INDENT, 0},
                     {rec->clientWidth > INDENT ? rec->clientWidth - INDENT : 0, rec->clientHeight});
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired) {
        // The height is the list's own, measured in the width left by the indent, and stays 0
        // without a list. The width reported is the full one, indent included.
        FramePoint size = {0, 0};
        if (drop)
          FrameMeasure(&size, drop, {m->availWidth - INDENT, 0});
        *m->desired = {m->availWidth, size.y};
        return 1;
      }
      break;
    case UI_MSG_CHAR_HERO_ACTIVATED:
    case UI_MSG_CHAR_HERO_ADDED:
    case UI_MSG_CHAR_HERO_DEACTIVATED:
      if (drop)
        Fill(drop);
      UpdateShown(frame);
      return 1;
    // Only the rows change here: UpdateShown doesn't look at the disabled flag.
    case UI_MSG_CHAR_HERO_DISABLED:
    case UI_MSG_CHAR_HERO_ENABLED:
      if (drop)
        Fill(drop);
      return 1;
    case UI_MSG_PARTY_LOCK:
      UpdateShown(frame);
      return 1;
    default:
      if (PtUtilIsPartyChangeMsg(hdr->msgId)) {
        // Only a first word of 0 matters, the same 0 whose members UpdateShown counts. Changes
        // elsewhere are taken without effect.
        if (auto *rec = (const MsgFieldValue *)param; rec && rec[0] == 0)
          UpdateShown(frame);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Agent dolls and the posse roster.
#include "yv/ui/game/gmposse.h"

#include <algorithm>
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/cchero.h"
#include "yv/char/cli/ccpet.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccstat.h"
#include "yv/char/cli/charcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/composite/cpstex.h"
#include "yv/composite/view/cpsview.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/item/cli/itcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmdoll.h"

namespace {

// ---- Services ---------------------------------------------------------------------

const GmAgentDollServices REAL_SERVICES = {
    CharCliAgentGetControlled,
    [] {
      CompositeSummary summary = {};
      CompositeGetSummary(nullptr, &summary);
      return summary.appearance;
    },
    CharCliAgentGetComposite,
    CharCliAgentGetEquipModel,
    CharCliAgentGetEquipDye,
    CharCliHeroGetActiveByAgent,
    [](uint32_t agent) {
      CharCliPet pet = {};
      return CharCliPetGet(agent, &pet);
    },
    // Heroes, pets and the others look as the world shows them.
    CompositeViewAgentComposite,
    CharCliAgentGetName,
    [] { return ItemCliHasInventory() ? ItemCliGetPlayerInventoryId() : 0u; },
    ItemCliGetEquippedItem,
    [] { return GuildCliGetGuildCape(GuildCliGetPlayerGuildId()); },
    CharCliGetStatVisibility,
    MissionCliGetMap,
    MissionCliGetMissionFlags,
    ItemCliGetGold,
    ItemCliGetStorageGold,
    ItemCliCanEquip,
    ItemCliGetEquipSlotMask,
    MissionCliGetPlayerId,
    CharCliPlayerGetAgent,
    PartyCliGetPlayerPartyId,
    PartyCliGetHeroCount,
    [](uint32_t party, uint32_t index) -> const PartyCliHero * {
      return PartyCliGetHero(party, index);
    },
};
// A copy of the table in use, which GmAgentDollSetServices can swap. The dolls and the roster both
// read the game state through it.
GmAgentDollServices s_services = REAL_SERVICES;

constexpr uint32_t EQUIP_SLOTS = 9;
constexpr uint32_t VISIBLE_EQUIP_SLOTS = 5;
// Bits 2 to 6 of an item's slot mask. DragQuery refuses such items for heroes.
constexpr uint32_t ARMOR_MASK = 0x7c;
constexpr uint32_t CLOSE_UP_HERO = 16;
constexpr uint32_t MAX_CARRIED_GOLD = 100000;
// A set bit hides a slot. The low byte 0x70 is 0111 0000, which leaves bits 0 to 3 and 7 clear.
constexpr int32_t HEAD_ONLY = (int32_t)0xffffff70;  // composite slots 0 to 3 and 7 show
constexpr uint32_t STYLE_CHILD = 0x80;

uint32_t Doll(uint32_t agentDoll) {
  return FrameGetChild(agentDoll, AGENT_DOLL_CHILD_DOLL);
}

// Does nothing when the doll child is absent, so callers need not test for it.
void SendDoll(uint32_t agentDoll, uint32_t msg, const void *param) {
  if (uint32_t doll = Doll(agentDoll))
    FrameSendMessage(doll, msg, (void *)param, nullptr);
}

// The value travels in the pointer itself, so the receiver must cast it back and never dereference
// it.
void SendDollValue(uint32_t agentDoll, uint32_t msg, uintptr_t value) {
  SendDoll(agentDoll, msg, (const void *)value);
}

// ---- Overlay and border ------------------------------------------------------------

struct Overlay {
  // Created with both bits clear, so a new overlay draws nothing until a message sets one.
  uint32_t m_frameId = 0;
  uint32_t flags = 0;  // bit 0 hover, bit 1 selected
};

// Each edge moves outward by grow: with 4, a 45 by 60 client area gets art of 53 by 68 starting at
// -4, -4.
void AddFrameArt(uint32_t frame, const FrameRect &client, uint32_t fileId, uint32_t texOp,
                 uint32_t layerFlags, uint32_t layer, float grow) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  const FrameRect rect = {client.x0 - grow, client.y0 - grow, client.x1 + grow, client.y1 + grow};
  FrameContentAddArtGridThirds(frame, rect, path, Coord2u(32, 32), texOp, layerFlags, layer,
                               nullptr);
}

int32_t BorderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE)
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  if (hdr->msgId == FRAME_MSG_DRAW) {
    // Art is added again only when layer 0, bit 0 of the mask, is being redrawn.
    auto *draw = (const FrameDrawRec *)param;
    if (draw && (draw->dirtyLayers & 1))
      AddFrameArt(hdr->frameId, draw->clientRect, AGENT_DOLL_ART_BORDER, 7, 0, 0, 0);
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Agent doll ---------------------------------------------------------------------

struct AgentDoll {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  // Owned copy of a cape set by message. While it is not null it overrides the guild cape and
  // changes the flags.
  CompositeTabard *cape = nullptr;
  ~AgentDoll() { delete cape; }
};

// Made on the first hover or selection message and found by its child code afterwards. Z order 2
// puts it after the doll at 0 and the border at 1.
uint32_t Overlay_(const AgentDoll *a) {
  uint32_t overlay = FrameGetChild(a->m_frameId, AGENT_DOLL_CHILD_OVERLAY);
  if (!overlay) {
    overlay = FrameCreate(a->m_frameId, STYLE_CHILD, AGENT_DOLL_CHILD_OVERLAY,
                          GmAgentDollOverlayProc, nullptr, nullptr);
    FrameSetZOrder(overlay, 2);
  }
  return overlay;
}

// Tries three sources in turn: the controlled character's own appearance, an agent record with its
// visible equipment, then a composite for whatever is left. The first two send a null composite
// first, so that one set for an earlier agent does not stay in place beside the new appearance.
void ApplyAppearance(AgentDoll *a) {
  uint32_t agent = a->agent;
  if (agent == s_services.controlledAgent()) {
    SendDoll(a->m_frameId, DOLL_MSG_SET_COMPOSITE, nullptr);
    SendDollValue(a->m_frameId, DOLL_MSG_SET_APPEARANCE, s_services.controlledAppearance());
    return;
  }
  if (uint32_t record = s_services.agentRecord(agent)) {
    SendDoll(a->m_frameId, DOLL_MSG_SET_COMPOSITE, nullptr);
    SendDollValue(a->m_frameId, DOLL_MSG_SET_APPEARANCE, record);
    for (uint32_t slot = 0; slot < VISIBLE_EQUIP_SLOTS; ++slot) {
      // Two 16 bit values share the word: 0x00020015 splits into 0x15 and 2. A low half of zero
      // means nothing to send for this slot.
      uint32_t model = s_services.equipModel(agent, slot);
      if (!(model & 0xffff))
        continue;
      const GmDollPlayerItem item = {model & 0xffff, model >> 16, s_services.equipDye(agent, slot)};
      SendDoll(a->m_frameId, DOLL_MSG_SET_PLAYER_ITEM, &item);
    }
    return;
  }
  HComposite composite = s_services.agentComposite(agent);
  if (!composite)
    return;  // the doll keeps what it shows
  const GmDollComposite rec = {composite};
  // One hero is framed differently: number 16 gets the close-up message. Agents that are no active
  // hero take the ordinary one.
  const CharCliHero *hero = s_services.activeHero(agent);
  bool closeUp = hero && hero->hero == CLOSE_UP_HERO;
  SendDoll(a->m_frameId, closeUp ? DOLL_MSG_SET_COMPOSITE_CLOSE_UP : DOLL_MSG_SET_COMPOSITE, &rec);
  // The handle belongs to this function and must stay open until the message has returned. The
  // early return above has no handle to close.
  HandleClose(composite);
}

// An explicit cape wins, then the player's own guild cape for the controlled agent. Everyone else
// gets a null emblem, which also replaces one left from the previous agent.
void ApplyCape(AgentDoll *a) {
  if (a->cape) {
    SendDoll(a->m_frameId, DOLL_MSG_SET_EMBLEM, a->cape);
    return;
  }
  const uint32_t *words = a->agent == s_services.controlledAgent() ? s_services.ownGuildCape()
                                                                    : nullptr;
  if (words) {
    // Lives on the stack, so the pointer sent below is good only for the duration of the message.
    CompositeTabard tabard = CompositeTabardFromCape(words);
    SendDoll(a->m_frameId, DOLL_MSG_SET_EMBLEM, &tabard);
  } else {
    SendDoll(a->m_frameId, DOLL_MSG_SET_EMBLEM, nullptr);
  }
}

// Which equipment the player chose to hide where they are.
uint32_t DollFlags(const AgentDoll *a) {
  uint32_t flags = 0;
  // The test for a nonzero agent matters: before a character is controlled both ids are 0, and an
  // empty doll would match.
  if (a->agent && a->agent == s_services.controlledAgent()) {
    uint32_t v = s_services.statVisibility();
    uint32_t kind = s_services.mapKind();
    const uint32_t *bits = nullptr;
    // The visibility word holds two bits per item, one for each map kind, and a clear bit means
    // hidden. With a word of 0x54, kind 1 finds only 0x1 clear and gives flag 1, while kind 0
    // finds all four of its bits clear and gives 0xf. Other kinds hide nothing here.
    static const uint32_t OUTPOST[4] = {0x2, 0x8, 0x20, 0x80};
    static const uint32_t GAME[4] = {0x1, 0x4, 0x10, 0x40};
    if (kind == 0)
      bits = OUTPOST;
    else if (kind == 1)
      bits = GAME;
    if (bits)
      for (uint32_t i = 0; i < 4; ++i)
        if (!(v & bits[i]))
          flags |= 1u << i;
    if (kind == 1) {
      uint32_t mapFlags = s_services.mapFlags();
      // Both halves count: 0x40000 alone hides the two slots, but 0x40040000 does not.
      if ((mapFlags & 0x40000) && !(mapFlags & 0x40000000))
        flags |= DOLL_FLAG_HIDE_SLOT_7 | DOLL_FLAG_HIDE_SLOT_8;
    }
  }
  // Comes last so that it overrides the player's choices, and applies to any agent, not just the
  // controlled one.
  if (a->cape)
    flags = (flags & ~DOLL_FLAG_PLAIN) | DOLL_FLAG_HIDE_SLOT_7 | DOLL_FLAG_HIDE_SLOT_8;
  return flags;
}

void ApplyFlags(AgentDoll *a) {
  const GmDollFlags rec = {~0u, DollFlags(a)};
  SendDoll(a->m_frameId, DOLL_MSG_SET_FLAGS, &rec);
}

// Gives 0 for agents that are neither the controlled character nor an active hero. Callers take 0
// as having no equipment to show or change.
uint32_t Inventory(uint32_t agent) {
  if (!agent)
    return 0;
  if (agent == s_services.controlledAgent())
    return s_services.playerInventory();
  if (const CharCliHero *hero = s_services.activeHero(agent))
    return hero->inventoryId;
  return 0;
}

// Switches the doll to another agent and rebuilds everything that depends on it. Setting the same
// agent again does nothing, so later changes arrive through the registered messages instead. Agent
// 0 hides the doll and drops the tooltip.
void SetAgent(AgentDoll *a, uint32_t agent) {
  if (agent == a->agent)
    return;
  // Must be stored before the helpers below run, as they read the agent from the record.
  a->agent = agent;
  if (uint32_t doll = Doll(a->m_frameId))
    FrameShow(doll, agent != 0);
  if (!agent) {
    FrameClearTooltip(a->m_frameId);
    return;
  }
  // Empties all nine slots first, because the loop further down may cover only two of them, or
  // none without an inventory, and the last agent's items would remain.
  for (uint32_t slot = 0; slot < EQUIP_SLOTS; ++slot) {
    const GmDollItem empty = {0, slot, 0};
    SendDoll(a->m_frameId, DOLL_MSG_SET_ITEM, &empty);
  }
  ApplyAppearance(a);
  ApplyCape(a);
  ApplyFlags(a);
  uint32_t inventory = Inventory(agent);
  // For an agent with a record just slots 0 and 1 come from the inventory; the others get all
  // nine.
  uint32_t slots = s_services.agentRecord(agent) ? 2 : EQUIP_SLOTS;
  for (uint32_t slot = 0; inventory && slot < slots; ++slot) {
    uint32_t shown = 0;
    uint32_t item = s_services.equippedItem(inventory, slot, &shown);
    // An item that is not to be shown is sent as 0, the same as an empty slot.
    const GmDollItem rec = {shown ? item : 0, slot, 0};
    SendDoll(a->m_frameId, DOLL_MSG_SET_ITEM, &rec);
  }
  if (FrameTestStyles(a->m_frameId, AGENT_DOLL_STYLE_NAME_TIP)) {
    const char16_t *name = s_services.agentName(agent);
    if (name && *name) {
      // The size is in bytes and includes the terminator: a two letter name gives 3 * 2 = 6.
      FrameSetTooltip(a->m_frameId, 0, UiTipTextProc, (void *)name,
                      (uint32_t)((StrLen(name) + 1) * sizeof(char16_t)));
      FrameSetTooltipPlacement(a->m_frameId, 4, 2, {0, 0});
    }
  }
}

// Answers through drag->accept and leaves it untouched to refuse. Gold goes only to the controlled
// character; items go to anyone whose inventory is known.
void DragQuery(AgentDoll *a, const FrameDragMsg *drag) {
  if (!drag || !drag->accept || !a->agent)
    return;
  if (drag->type == AGENT_DOLL_DRAG_GOLD && a->agent == s_services.controlledAgent()) {
    uint32_t carried = s_services.gold();
    // The comparison keeps the unsigned subtraction from wrapping. Carrying 99990 leaves room for
    // 10; carrying 100000 or more leaves 0.
    uint32_t room = carried < MAX_CARRIED_GOLD ? MAX_CARRIED_GOLD - carried : 0;
    // Zero if storage is empty or there is no room, and then the gold is refused.
    if (std::min(s_services.storageGold(), room))
      *drag->accept = AGENT_DOLL_ACCEPT_GOLD;
  } else if (drag->type == AGENT_DOLL_DRAG_ITEM) {
    uint32_t item = (uint32_t)(uintptr_t)drag->data;
    // A slot mask of 0x4 overlaps the armor bits and is refused for a hero, while 0x1 does not and
    // is accepted if the item can be equipped.
    if (Inventory(a->agent) && s_services.canEquip(item) &&
        (!(s_services.equipSlotMask(item) & ARMOR_MASK) || !s_services.activeHero(a->agent)))
      *drag->accept = AGENT_DOLL_ACCEPT_ITEM;
  }
}

// The record's words are inventory, item, slot and a shown flag. Changes in another inventory are
// ignored, and the slot bound keeps bad values from the doll. An item taken off or not shown
// clears the slot.
void OnEquipment(AgentDoll *a, const uint32_t *rec, bool unequipped) {
  uint32_t inventory = Inventory(a->agent);
  if (!rec || !inventory || rec[0] != inventory || rec[2] >= EQUIP_SLOTS)
    return;
  uint32_t item = unequipped || !rec[3] ? 0 : rec[1];
  const GmDollItem doll = {item, rec[2], 0};
  SendDoll(a->m_frameId, DOLL_MSG_SET_ITEM, &doll);
}

// A UI message reaches GmAgentDollProc only once registered, so a new case there needs an entry
// here.
const uint32_t AGENT_DOLL_MESSAGES[] = {
    UI_MSG_CHAR_CONTROLLED_LOOK, UI_MSG_CHAR_HERO_POOL_VALUE, UI_MSG_CHAR_STAT_VISIBILITY,
    UI_MSG_GUILD_OWN,            UI_MSG_GUILD_CLEARED,        UI_MSG_GUILD_DE,
    UI_MSG_ITEM_EQUIPPED,        UI_MSG_ITEM_UNEQUIPPED,
};

void AgentDollCreate(const FrameMsgHdr *hdr) {
  AgentDoll *a = CtlRecordCreate<AgentDoll>(hdr);
  if (!a)
    return;
  a->m_frameId = hdr->frameId;
  if (hdr->style & AGENT_DOLL_STYLE_BORDER) {
    uint32_t border = FrameCreate(hdr->frameId, 128, AGENT_DOLL_CHILD_BORDER, BorderProc, nullptr,
                                  nullptr);
    FrameSetZOrder(border, 1);
  }
  // The two styles differ only in bit 0x1000, set when the background is enabled.
  uint32_t style = (hdr->style & AGENT_DOLL_STYLE_ENABLE_BACKGROUND) ? 0x5080u : 0x4080u;
  uint32_t doll = FrameCreate(hdr->frameId, style, AGENT_DOLL_CHILD_DOLL, GmDollProc, nullptr,
                              nullptr);
  FrameSetZOrder(doll, 0);
  // Stays hidden until SetAgent gets an agent or a background is set.
  FrameShow(doll, false);
  FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, ~0u);
  for (uint32_t msg : AGENT_DOLL_MESSAGES)
    FrameRegisterMessage(hdr->frameId, msg);
}

}  // namespace

int32_t GmAgentDollOverlayProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (Overlay *o = CtlRecordCreate<Overlay>(hdr)) {
        o->m_frameId = hdr->frameId;
        FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Overlay>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      Overlay *o = CtlRecordGet<Overlay>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (!o || !draw)
        break;
      if ((draw->dirtyLayers & 1) && (o->flags & 2))
        AddFrameArt(hdr->frameId, draw->clientRect, AGENT_DOLL_ART_SELECTED, 7, 0, 0, 4);
      // Hover art sits on layer 5, hence the mask 0x20, which is 1 << 5. The selected art uses
      // layer 0 and mask 1, so either can be redrawn without the other.
      if ((draw->dirtyLayers & 0x20) && (o->flags & 1))
        AddFrameArt(hdr->frameId, draw->clientRect, AGENT_DOLL_ART_HOVER, 14, 0, 5, 4);
      break;
    }
    case AGENT_DOLL_OVERLAY_MSG_HOVER:
    case AGENT_DOLL_OVERLAY_MSG_SELECTED:
      if (Overlay *o = CtlRecordGet<Overlay>(hdr)) {
        uint32_t bit = hdr->msgId == AGENT_DOLL_OVERLAY_MSG_HOVER ? 1 : 2;
        uint32_t next = param ? o->flags | bit : o->flags & ~bit;
        // Redraws only on a real change, as the same state may be sent repeatedly.
        if (next != o->flags) {
          o->flags = next;
          FrameContentInvalidate(hdr->frameId);
        }
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Turns the agent doll's messages into messages for its doll and overlay children, and passes the
// doll's clicks and hovers up to the parent. Its own messages end with 1, while the UI messages go
// on to FrameDefProc after they are handled.
int32_t GmAgentDollProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    AgentDollCreate(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    CtlRecordDestroy<AgentDoll>(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  ASSERT_MSG(!(hdr->msgId >= FRAME_MSG_EX && hdr->msgId < DOLL_MSG_EX),
             "!((hdr.msgId >= FRAME_MSG_EX) && (hdr.msgId < DOLL_MSG_EX))");
  AgentDoll *a = CtlRecordGet<AgentDoll>(hdr);
  if (!a)
    return FrameDefProc(hdr, param, extra);
  // Only some messages carry a record here. Others pass a plain value in param, so rec may be read
  // only in cases known to bring one.
  const uint32_t *rec = (const uint32_t *)param;
  switch (hdr->msgId) {
    case AGENT_DOLL_MSG_SET_AGENT:
      SetAgent(a, (uint32_t)(uintptr_t)param);
      return 1;
    case AGENT_DOLL_MSG_SET_BACKGROUND:
      ASSERT_MSG(FrameTestStyles(a->m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND),
                 "FrameTestStyles(m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND)");
      if (!FrameTestStyles(a->m_frameId, AGENT_DOLL_STYLE_ENABLE_BACKGROUND))
        return 1;
      SendDoll(a->m_frameId, DOLL_MSG_SET_BACKGROUND_COLOR, param);
      if (!a->agent) {
        // Only the backdrop shows.
        if (uint32_t doll = Doll(a->m_frameId))
          FrameShow(doll, true);
        SendDollValue(a->m_frameId, DOLL_MSG_SET_APPEARANCE, CharCliAppearanceSetSlot(3, 1));
        // -1 sets every bit of the mask, so no part of the placeholder appearance is drawn.
        SendDollValue(a->m_frameId, DOLL_MSG_SET_HIDDEN_PARTS, (uintptr_t)(intptr_t)-1);
      }
      return 1;
    case AGENT_DOLL_MSG_SET_HOVER:
      FrameSendMessage(Overlay_(a), AGENT_DOLL_OVERLAY_MSG_HOVER, param, nullptr);
      return 1;
    case AGENT_DOLL_MSG_SET_SELECTED:
      FrameSendMessage(Overlay_(a), AGENT_DOLL_OVERLAY_MSG_SELECTED, param, nullptr);
      return 1;
    case AGENT_DOLL_MSG_SET_ROTATION:
      SendDoll(a->m_frameId, DOLL_MSG_SET_ROTATION, param);
      return 1;
    case AGENT_DOLL_MSG_SET_CAPE:
      if (param) {
        // Copies the caller's tabard, so the caller keeps its own. An existing copy is overwritten
        // in place instead of being allocated again.
        if (!a->cape)
          a->cape = new CompositeTabard;
        *a->cape = *(const CompositeTabard *)param;
      } else {
        delete a->cape;
        a->cape = nullptr;
      }
      // Both calls are needed: the emblem changes, and DollFlags also depends on whether a cape is
      // set.
      ApplyCape(a);
      ApplyFlags(a);
      return 1;
    case AGENT_DOLL_MSG_SET_CAMERA:
      if (auto *camera = (const GmDollCamera *)param) {
        SendDoll(a->m_frameId, DOLL_MSG_SET_CAMERA, camera);
        // The head view hides the other slots only when it takes effect at once. Any other camera
        // sends 0, which shows all parts again.
        bool head = camera->slot == DOLL_CAMERA_HEAD && camera->immediate;
        SendDollValue(a->m_frameId, DOLL_MSG_SET_HIDDEN_PARTS,
                      (uintptr_t)(intptr_t)(head ? HEAD_ONLY : 0));
      }
      return 1;
    case AGENT_DOLL_MSG_GET_AGENT:
      if (extra)
        *(uint32_t *)extra = a->agent;
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Passed on under this frame's own notification ids with both values unchanged, so a parent
      // need not know of the inner doll.
      if (auto *n = (const FrameNotifyRec *)param; n && n->childCode == AGENT_DOLL_CHILD_DOLL) {
        if (n->notifyId == DOLL_NOTIFY_CLICK)
          return FrameNotifyParent(a->m_frameId, AGENT_DOLL_NOTIFY_CLICK, n->a, n->b);
        if (n->notifyId == DOLL_NOTIFY_MOUSE_OVER)
          return FrameNotifyParent(a->m_frameId, AGENT_DOLL_NOTIFY_MOUSE_OVER, n->a, n->b);
      }
      break;
    case FRAME_MSG_DRAG_OVER:
      DragQuery(a, (const FrameDragMsg *)param);
      break;
    case FRAME_MSG_DROP:
      // Requires the answer that DragQuery gave for items, so a refused item is not broadcast.
      if (auto *drag = (const FrameDragMsg *)param;
          drag && drag->type == AGENT_DOLL_DRAG_ITEM && drag->dropAccepted == AGENT_DOLL_ACCEPT_ITEM) {
        uint32_t drop[2] = {(uint32_t)(uintptr_t)drag->data, a->agent};
        FrameBroadcastMessage(UI_MSG_AGENT_DOLL_ITEM_DROPPED, drop, nullptr);
      }
      break;
    case UI_MSG_CHAR_CONTROLLED_LOOK:
      if (a->agent && (uint32_t)(uintptr_t)param == a->agent)
        ApplyAppearance(a);
      break;
    case UI_MSG_CHAR_HERO_POOL_VALUE:
      // The second word names the agent; changes to other heroes are not this doll's concern.
      if (a->agent && rec && rec[1] == a->agent)
        ApplyAppearance(a);
      break;
    case UI_MSG_CHAR_STAT_VISIBILITY:
      if (a->agent && a->agent == s_services.controlledAgent())
        ApplyFlags(a);
      break;
    case UI_MSG_GUILD_OWN:
    case UI_MSG_GUILD_CLEARED:
    case UI_MSG_GUILD_DE:
      // A cape set by message stays, since ApplyCape looks at it first.
      if (a->agent)
        ApplyCape(a);
      break;
    case UI_MSG_ITEM_EQUIPPED:
    case UI_MSG_ITEM_UNEQUIPPED:
      OnEquipment(a, rec, hdr->msgId == UI_MSG_ITEM_UNEQUIPPED);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t GmAgentDollGetAgent(uint32_t frame) {
  // Starts at 0, so a frame that does not answer reads as having no agent.
  uint32_t agent = 0;
  FrameSendMessage(frame, AGENT_DOLL_MSG_GET_AGENT, nullptr, &agent);
  return agent;
}

const GmAgentDollServices *GmAgentDollDefaultServices() {
  return &REAL_SERVICES;
}

// Copies the table, so the caller's need not outlive the call. Null brings the real services back,
// and the returned copy lets a caller restore what was there.
GmAgentDollServices GmAgentDollSetServices(const GmAgentDollServices *services) {
  GmAgentDollServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

// ---- Posse roster -------------------------------------------------------------------

namespace {

// Number of live rosters. The first one seeds the shared selection below and the last one clears
// it.
uint32_t sm_instanceCount;
uint32_t sm_staticSelectedAgentId;

constexpr float DOLL_SIDE_MAX = 45.0f;

struct Roster {
  uint32_t m_frameId = 0;
  // This roster's own selection, which may trail the shared one until the selection message
  // arrives.
  uint32_t selectedAgentId = 0;
};

// Dolls and placeholders run the same frame procedure, so the child code is all that tells them
// apart. A doll's code is CHILD_DOLL_AGENT_FIRST plus its agent id.
bool IsDollCode(int32_t code) {
  return code >= CHILD_DOLL_AGENT_FIRST && code < CHILD_DOLL_AGENT_TERM;
}

bool IsPlaceholderCode(int32_t code) {
  return code >= 0 && code < POSSE_PLACEHOLDERS;
}

// Gives 0 for no agent or one outside the code range, which keeps the sum below from landing on
// another kind of child.
uint32_t DollOf(const Roster *r, uint32_t agent) {
  if (!agent || agent >= (uint32_t)(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST))
    return 0;
  return FrameGetChild(r->m_frameId, CHILD_DOLL_AGENT_FIRST + (int32_t)agent);
}

void SetBackground(uint32_t doll, uint32_t color, uint32_t immediate) {
  const GmDollColor rec = {color, immediate};
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_BACKGROUND, (void *)&rec, nullptr);
}

void MarkSelected(uint32_t doll, bool selected) {
  // The selected agent may have no doll, for instance after its hero has left.
  if (!doll)
    return;
  SetBackground(doll, selected ? POSSE_COLOR_SELECTED : POSSE_COLOR_NOT_SELECTED, 0);
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_SELECTED, (void *)(uintptr_t)selected, nullptr);
}

void NoRotation(uint32_t doll) {
  const GmDollRotation rotation = {0, 0, DOLL_CAMERA_NONE};
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_ROTATION, (void *)&rotation, nullptr);
}

uint32_t CountDolls(const Roster *r) {
  uint32_t n = 0;
  for (uint32_t c = FrameGetRelative(r->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(r->m_frameId, FRAME_RELATION_NEXT_CHILD, c))
    n += IsDollCode(FrameGetCode(c));
  return n;
}

// Tops the dolls up to POSSE_PLACEHOLDERS with empty ones and removes the surplus. If that limit
// were 4, three dolls would leave 1 wanted: code 0 is kept or made, and codes 1 to 3 are
// destroyed. Call it after each change in the number of dolls.
void AdjustPlaceholders(Roster *r) {
  uint32_t dolls = CountDolls(r);
  // Avoids an unsigned wrap when there are more dolls than placeholders.
  uint32_t wanted = dolls < POSSE_PLACEHOLDERS ? POSSE_PLACEHOLDERS - dolls : 0;
  for (uint32_t code = 0; code < POSSE_PLACEHOLDERS; ++code) {
    uint32_t child = FrameGetChild(r->m_frameId, (int32_t)code);
    if (code >= wanted) {
      if (child)
        FrameDestroy(child);
      continue;
    }
    if (child)
      continue;
    child = FrameCreate(r->m_frameId, 0x3300, (int32_t)code, GmAgentDollProc, nullptr, nullptr);
    NoRotation(child);
    SetBackground(child, POSSE_COLOR_PLACEHOLDER, 1);
    FrameReorder(child, 1, 0);  // behind the dolls
  }
}

// The agent must be in range and have no doll yet; callers check DollOf first.
void AddDoll(Roster *r, uint32_t agent) {
  ASSERT_MSG(agent, "agentId");
  ASSERT_MSG(agent < (uint32_t)(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST),
             "agentId < (CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST)");
  if (!agent || agent >= (uint32_t)(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST))
    return;
  int32_t code = CHILD_DOLL_AGENT_FIRST + (int32_t)agent;
  ASSERT_MSG(!FrameGetChild(r->m_frameId, code), "!FrameGetChild(m_frameId, dollChildCode)");
  if (FrameGetChild(r->m_frameId, code))
    return;
  uint32_t doll = FrameCreate(r->m_frameId, 0x7300, code, GmAgentDollProc, nullptr, nullptr);
  // The agent must come before the background. On a doll without one, setting the background shows
  // the bare backdrop and hides every part.
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
  NoRotation(doll);
  const GmDollCamera head = {DOLL_CAMERA_HEAD, 1};
  FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, (void *)&head, nullptr);
  SetBackground(doll, POSSE_COLOR_NOT_SELECTED, 1);
  // A doll rebuilt for the selected agent gets its mark back here, as Select would return early
  // for it.
  if (agent == r->selectedAgentId)
    MarkSelected(doll, true);
}

// Moves the selection and keeps all rosters in step. The roster that changes it stores the shared
// value and broadcasts; the others then call Select with that value, find it already stored and do
// not broadcast again.
void Select(Roster *r, uint32_t agent) {
  // Also ends the echo of a roster's own broadcast.
  if (agent == r->selectedAgentId)
    return;
  if (r->selectedAgentId) {
    // Sent before the change, so a parent that queries the roster while handling it still gets the
    // old agent. The new one is in the notification.
    FrameNotifyParent(r->m_frameId, POSSE_NOTIFY_SELECTED, (void *)(uintptr_t)agent, nullptr);
    MarkSelected(DollOf(r, r->selectedAgentId), false);
  }
  r->selectedAgentId = agent;
  MarkSelected(DollOf(r, agent), true);
  if (agent != sm_staticSelectedAgentId) {
    // Stored before the broadcast, because the message carries no agent and receivers read it from
    // here.
    sm_staticSelectedAgentId = agent;
    FrameBroadcastMessage(UI_MSG_POSSE_SELECTION, nullptr, nullptr);
  }
}

uint32_t PlayerAgent() {
  return s_services.playerAgent(s_services.playerId());
}

// Accepts null. A hero without an agent id has nothing to show, and heroes of other party members
// are left out.
bool OwnHero(const PartyCliHero *hero) {
  return hero && hero->agentId && hero->ownerId == s_services.playerId();
}

// Destroys all dolls and makes them again, the player first and then the player's heroes in party
// order. Placeholders are left standing until the count is known.
void Rebuild(Roster *r) {
  for (uint32_t c = FrameGetRelative(r->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); c;) {
    // The next sibling must be fetched while c still exists.
    uint32_t next = FrameGetRelative(r->m_frameId, FRAME_RELATION_NEXT_CHILD, c);
    if (IsDollCode(FrameGetCode(c)))
      FrameDestroy(c);
    c = next;
  }
  uint32_t player = PlayerAgent();
  if (player)
    AddDoll(r, player);
  uint32_t party = s_services.partyId();
  uint32_t count = party ? s_services.heroCount(party) : 0;
  for (uint32_t i = 0; i < count; ++i) {
    const PartyCliHero *hero = s_services.hero(party, i);
    ASSERT_MSG(hero, "partyHero");
    // The DollOf test skips an agent listed twice, which AddDoll would assert on.
    if (OwnHero(hero) && !DollOf(r, hero->agentId))
      AddDoll(r, hero->agentId);
  }
  // If the selected agent has no doll any more, the player takes over. Without a player agent the
  // selection stays as it is.
  if (!DollOf(r, r->selectedAgentId) && player)
    Select(r, player);
  AdjustPlaceholders(r);
}

// Dolls and placeholders in child order, each as wide as a share of the
// roster but at most 45, one and a half times as high.
float DollSide(const Roster *r, float width, uint32_t *count) {
  uint32_t n = 0;
  for (uint32_t c = FrameGetRelative(r->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(r->m_frameId, FRAME_RELATION_NEXT_CHILD, c)) {
    int32_t code = FrameGetCode(c);
    n += IsDollCode(code) || IsPlaceholderCode(code);
  }
  *count = n;
  // Nothing to lay out, and the division below would be by zero.
  if (!n)
    return 0;
  // Eight children in a width of 400 would get 50 and are held to 45; in 240 they get 30. A
  // negative width gives 0.
  return std::max(0.0f, std::min(DOLL_SIDE_MAX, width / (float)n));
}

void Layout(Roster *r, const FrameLayoutRec *rec) {
  uint32_t n = 0;
  float side = DollSide(r, rec->clientWidth, &n);
  float x = 0;
  for (uint32_t c = FrameGetRelative(r->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); c;
       c = FrameGetRelative(r->m_frameId, FRAME_RELATION_NEXT_CHILD, c)) {
    int32_t code = FrameGetCode(c);
    if (!IsDollCode(code) && !IsPlaceholderCode(code))
      continue;
    // With a height of 100 and a side of 40, the child starts at 40 and is 60 high, so it ends
    // exactly at the client height.
    FrameSetRect(c, {x, rec->clientHeight - 1.5f * side}, {side, 1.5f * side});
    x += side;
  }
}

void OnHeroRemoved(Roster *r, const MsgFieldValue *rec) {
  uint32_t agent = (uint32_t)rec[1];
  ASSERT_MSG(agent, "msg.agentId");
  ASSERT_MSG(agent < (uint32_t)(CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST),
             "msg.agentId < (CHILD_DOLL_AGENT_TERM - CHILD_DOLL_AGENT_FIRST)");
  uint32_t doll = DollOf(r, agent);
  ASSERT_MSG(doll, "dollFrameId");
  if (!doll)
    return;
  // Done while the doll still exists, so that Select can take its mark off. The controlled agent
  // takes over.
  if (agent == r->selectedAgentId)
    Select(r, s_services.controlledAgent());
  FrameDestroy(doll);
  // Runs after the destroy, so the removed doll is no longer counted and a placeholder can fill
  // its place.
  AdjustPlaceholders(r);
}

const uint32_t ROSTER_MESSAGES[] = {UI_MSG_PARTY_OWN, UI_MSG_PARTY_HERO_ADDED,
                                    UI_MSG_PARTY_HERO_REMOVED, UI_MSG_POSSE_SELECTION};

}  // namespace

int32_t GmPosseRosterProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Roster *r = CtlRecordCreate<Roster>(hdr)) {
      r->m_frameId = hdr->frameId;
      if (!sm_instanceCount++) {
        sm_staticSelectedAgentId = s_services.controlledAgent();
        // A window opened before the server hands the character over.
        if (!sm_staticSelectedAgentId)
          LogMsgA(2, "posse roster: made before a character is controlled");
      }
      // Set before Rebuild, which uses it to mark the right doll or to fall back to the player.
      r->selectedAgentId = sm_staticSelectedAgentId;
      Rebuild(r);
      for (uint32_t msg : ROSTER_MESSAGES)
        FrameRegisterMessage(hdr->frameId, msg);
    }
    return FrameDefProc(hdr, param, extra);
  }
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    // Counts down only if a record was created, matching the count in the create branch. It must
    // look before CtlRecordDestroy.
    if (hdr->param && *hdr->param) {
      ASSERT_MSG(sm_instanceCount, "sm_instanceCount");
      if (sm_instanceCount && !--sm_instanceCount)
        sm_staticSelectedAgentId = 0;
    }
    CtlRecordDestroy<Roster>(hdr);
    return FrameDefProc(hdr, param, extra);
  }
  Roster *r = CtlRecordGet<Roster>(hdr);
  if (!r)
    return FrameDefProc(hdr, param, extra);
  const MsgFieldValue *rec = (const MsgFieldValue *)param;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *n = (const FrameNotifyRec *)param; n && IsDollCode(n->childCode)) {
        // Undoes the sum made in AddDoll: a code of CHILD_DOLL_AGENT_FIRST + 37 gives agent 37.
        uint32_t agent = (uint32_t)(n->childCode - CHILD_DOLL_AGENT_FIRST);
        // Clicks with any other first value select nothing.
        if (n->notifyId == AGENT_DOLL_NOTIFY_CLICK && (uintptr_t)n->a == 0)
          Select(r, agent);
        else if (n->notifyId == AGENT_DOLL_NOTIFY_MOUSE_OVER)
          FrameSendMessage(n->childId, AGENT_DOLL_MSG_SET_HOVER, n->a, nullptr);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(r, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *m = (const FrameMeasureRec *)param; m && m->desired) {
        uint32_t n = 0;
        // Uses the same side as Layout. Eight children with 800 available stop at 45 each, so the
        // wish is 360 by 67.5; with 160 they get 20 each, so 160 by 30.
        float side = DollSide(r, m->availWidth, &n);
        *m->desired = {side * (float)n, 1.5f * side};
        return 1;
      }
      break;
    case POSSE_MSG_GET_SELECTED:
      ASSERT_MSG(extra, "selectedAgentId");
      if (extra)
        *(uint32_t *)extra = r->selectedAgentId;
      return 1;
    case POSSE_MSG_SELECT:
      Select(r, (uint32_t)(uintptr_t)param);
      return 1;
    case UI_MSG_PARTY_OWN:
      Rebuild(r);
      break;
    case UI_MSG_PARTY_HERO_ADDED:
      if (rec && rec[0] == 0) {
        auto *hero = (const PartyCliHero *)rec[1];
        // The message may name a hero that Rebuild has already added, so an existing doll is left
        // alone.
        if (OwnHero(hero) && !DollOf(r, hero->agentId)) {
          AddDoll(r, hero->agentId);
          AdjustPlaceholders(r);
        }
      }
      break;
    case UI_MSG_PARTY_HERO_REMOVED:
      // The fourth word is the owner: heroes that other players lose have no doll here.
      if (rec && rec[0] == 0 && (uint32_t)rec[3] == s_services.playerId())
        OnHeroRemoved(r, rec);
      break;
    case UI_MSG_POSSE_SELECTION:
      // The message carries no agent, so the shared value is read. For the roster that sent it
      // this changes nothing.
      Select(r, sm_staticSelectedAgentId);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

uint32_t GmPosseRosterGetSelected(uint32_t frame) {
  uint32_t agent = 0;
  FrameSendMessage(frame, POSSE_MSG_GET_SELECTED, nullptr, &agent);
  return agent;
}

// Needs no roster frame, and gives 0 while none exists.
uint32_t GmPosseRosterGetSharedSelection() {
  return sm_staticSelectedAgentId;
}

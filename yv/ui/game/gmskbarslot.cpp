// One slot of the skill bar: a skill image that mirrors the character
// client's slot, the clicks that use, toggle or drag its skill, and the
// drops that place or swap skills.
#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccskill.h"
#include "yv/const/constskill.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/pref/prapi.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskbar_internal.h"

namespace {

// Child ids under the slot's frame. The image is made once in Create; the darkener is there while
// the slot is dimmed and is looked up by its id rather than stored.
enum : int32_t {
  CHILD_DARKENER = 0,
  CHILD_IMAGE = 2,
};

// The two FIRST values are bases to which the slot index is added: slot 3 answers to logical key
// 167 and to hint target 9.
enum : uint32_t {
  IMAGE_STYLE = 0x2080,
  DARKENER_STYLE = 0x80,
  DARKENER_COLOR = 0xA0000000,
  DARKENER_MATERIAL_FLAGS = 0x3E0,
  PREF_FLAG_HIDE_BAR_TIPS = 52,
  PREF_VALUE_SEALED_SEED = 34,
  LOGICAL_KEY_SKILL_FIRST = 164,  // + slot
  HINT_TARGET_FIRST = 6,          // + slot
  CALL_TARGET_SKILL = 9,
  DROP_ACCEPT = 3,
  DROP_TAKEN_BACK = 5,  // the deck builder's list took the skill
  SKILL_FLAG_LINKED = 0x400000,
  SKILL_LINK_NONE = 3433,
  SKILL_PLACED_AS_OTHER = 3068,
  SKILL_PLACED_INSTEAD = 411,
  COMM_NOTICE = 10,
  TEXT_SKILL_REMOVED = 72196,
  TEXT_SKILL_REMOVED_COUNT = 3,
  CURSOR_ART_DROP = 0x01002472,
  CURSOR_ART_NO_DROP = 0x010023FC,
  CURSOR_IMAGE_NO_DROP = 0x010160DB,
  HERO_STATE_NONE = 0,
  HERO_STATE_ENABLED = 1,
  HERO_STATE_DISABLED = 2,
};

// The UI messages every slot follows.
const uint32_t UI_MESSAGES[] = {
    UI_MSG_CHAR_SKILL_CHARGE_GAIN, UI_MSG_CHAR_SKILL_CHARGE, UI_MSG_CHAR_SKILL_DISABLED,
    UI_MSG_CHAR_SKILL_PENDING,     UI_MSG_CHAR_SKILL_ACTIVE, UI_MSG_CHAR_SKILL_RECHARGE,
    UI_MSG_CHAR_SKILL_BAR,         PREF_MSG_FLAG,            UI_MSG_SKILL_BAR_DECK_AGENT,
    UI_MSG_SKILL_BAR_HINT_TARGET,
};

// State of one slot, made in Create and released on FRAME_MSG_DESTROY. The skill and copy are a
// cache of what slotGet last returned; changes are written through the services and come back by
// notice or by InSync, not by setting these fields directly.
struct SkillSlot {
  uint32_t m_frameId = 0;
  uint32_t m_agentId = 0;
  // Set once in Create and below CHAR_SKILL_HOTKEYS from then on, so it can index the bar without
  // further checks.
  uint32_t m_hotKey = 0;
  // Goes together with the darkener child: GmSkillSlotSetDarkened changes both or neither, apart
  // from a failed creation.
  bool m_darkened = false;
  uint32_t m_skillId = 0;
  // Tells apart several slots holding the same skill; numbering starts at 0.
  uint32_t m_skillCopy = 0;
  // The edge and type start one past their last valid values, which makes UpdateTooltipPlacement
  // do nothing until SKILLSLOT_MSG_SET_MODE supplies a real pair.
  uint32_t m_modeEdge = MODE_EDGES;
  uint32_t m_modeType = MODE_TYPES;
};

const GmSkillBarServices &Svc() {
  return GmSkillBarSvc();
}

// Carries an integer or a flag by value in a message's pointer parameter. Zero and false therefore
// arrive as null.
void *Word(uint32_t value) {
  return (void *)(uintptr_t)value;
}

bool HasStyle(const SkillSlot *s, uint32_t style) {
  return FrameTestStyles(s->m_frameId, style) != 0;
}

// The skill's record; null for no skill and, logged, for an id past the
// table.
const ConstSkill *SkillOf(uint32_t skillId) {
  if (!skillId)
    return nullptr;
  if (skillId >= SKILLS) {
    LogMsgA(2, "UI: skill bar holds skill %u, past the skill table", skillId);
    return nullptr;
  }
  return ConstSkillGet(skillId);
}

// Returns 0 and sends nothing when the image child is absent, so callers need no check of their
// own.
int32_t Image(const SkillSlot *s, uint32_t msg, void *param) {
  uint32_t image = FrameGetChild(s->m_frameId, CHILD_IMAGE);
  return image ? FrameSendMessage(image, msg, param, nullptr) : 0;
}

// Without an agent both results are zero, which reads as an empty slot, and the service is not
// asked.
void ReadSlot(const SkillSlot *s, uint32_t *skill, uint32_t *copy) {
  *skill = *copy = 0;
  if (s->m_agentId)
    Svc().slotGet(s->m_agentId, s->m_hotKey, skill, copy);
}

// The slot mirrors the character client's slot; a change whose notice has
// not arrived yet is taken over here rather than trusted as it stood.
bool InSync(SkillSlot *s) {
  uint32_t skill, copy;
  ReadSlot(s, &skill, &copy);
  if (skill == s->m_skillId && copy == s->m_skillCopy)
    return true;
  LogMsgA(2, "UI: skill bar slot %u held skill %u copy %u, the bar has %u copy %u", s->m_hotKey,
          s->m_skillId, s->m_skillCopy, skill, copy);
  // Only the cache is corrected here. The image still shows the old skill, so Click and Drop call
  // GmSkillSlotRefresh when this returns false.
  s->m_skillId = skill;
  s->m_skillCopy = copy;
  return false;
}

// Goes into the tooltip's record. It depends on the slot's disabled flag, which is why a disabled
// notice also rebuilds the tooltip.
uint32_t HeroState(const SkillSlot *s) {
  if (!s->m_agentId || !Svc().activeHeroByAgent(s->m_agentId))
    return HERO_STATE_NONE;
  bool disabled = Svc().slotDisabled(s->m_agentId, s->m_hotKey);
  return disabled ? (uint32_t)HERO_STATE_DISABLED : (uint32_t)HERO_STATE_ENABLED;
}

void GmSkillSlotUpdateTooltip(const SkillSlot *s) {
  FrameProc tip = Svc().tipSkillProc;
  // SKILL_BAR_STYLE_ALWAYS_TIPS overrides the preference that hides tips, but not an empty slot or
  // a missing tip procedure.
  if (!s->m_skillId || !tip ||
      (!HasStyle(s, SKILL_BAR_STYLE_ALWAYS_TIPS) && Svc().prefFlag(PREF_FLAG_HIDE_BAR_TIPS))) {
    FrameClearTooltip(s->m_frameId);
    return;
  }
  uint32_t record[5] = {s->m_skillId, HeroState(s), 0, s->m_agentId, 0};
  FrameSetTooltip(s->m_frameId, 0, tip, record, sizeof record);
}

void UpdateTooltipPlacement(const SkillSlot *s) {
  if (s->m_modeEdge >= MODE_EDGES || s->m_modeType >= MODE_TYPES)
    return;
  const GmSkillBarMode &mode = GmSkillBarModeOf(s->m_modeEdge, s->m_modeType);
  FrameSetTooltipPlacement(s->m_frameId, mode.tipAnchor, mode.tipAlign,
                           {mode.tipOffset[0], mode.tipOffset[1]});
}

// Only the controlled character's own bar shows the keys that use it.
void GmSkillSlotUpdateHotKeyLabel(const SkillSlot *s) {
  // Sent unchanged when the bar is not the controlled agent's, is not in play, or has no key
  // mapped to this slot.
  uint32_t key = GM_CTL_SKILL_IMAGE_KEYS;
  if (HasStyle(s, SKILL_BAR_STYLE_IN_PLAY) && s->m_agentId &&
      s->m_agentId == Svc().controlledAgent()) {
    uint32_t table[KEY_NUM_KEYS];
    FrameGetKeyRemapTable(KEY_NUM_KEYS, table);
    // The table goes from physical key to logical key, so it is searched backwards from the value.
    // The lowest matching index wins: if keys 49 and 97 both map to 164, slot 0 shows key 49.
    for (uint32_t i = 0; i < KEY_NUM_KEYS; ++i) {
      if (table[i] == LOGICAL_KEY_SKILL_FIRST + s->m_hotKey) {
        key = i;
        break;
      }
    }
  }
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_KEY, Word(key));
}

void SendAdrenaline(const SkillSlot *s) {
  const ConstSkill *skill = SkillOf(s->m_skillId);
  // A null parameter stands for no adrenaline display: for an empty slot, an id past the table, or
  // a map that is not MISSION_MAP_GAME.
  if (!skill || Svc().mapKind() != MISSION_MAP_GAME) {
    Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, nullptr);
    return;
  }
  uint32_t charge[2] = {Svc().slotAdrenaline(s->m_agentId, s->m_hotKey), skill->adrenaline};
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE, charge);
}

// Sends two floats in seconds, the time remaining and the full length. Both are zero when nothing
// recharges.
void SendRecharge(const SkillSlot *s) {
  float recharge[2] = {0, 0};
  uint32_t ms = s->m_skillId ? Svc().slotRecharge(s->m_agentId, s->m_hotKey) : 0;
  // The sentinel is tested before the division, which would otherwise turn it into an ordinary,
  // very long time.
  if (ms == CHAR_SKILL_RECHARGE_NEVER_MS) {
    recharge[0] = recharge[1] = INFINITY;
  } else if (ms) {
    recharge[0] = recharge[1] = (float)ms / 1000;
    const ConstSkill *skill = SkillOf(s->m_skillId);
    // The length comes from the skill table but may not fall below the time left. With 7500 ms
    // left, a table value of 20 gives {7.5, 20} and a value of 5 gives {7.5, 7.5}. A sentinel in
    // the table is skipped and leaves both equal.
    if (skill && skill->recharge != CHAR_SKILL_RECHARGE_NEVER_MS)
      recharge[1] = std::max(recharge[0], (float)skill->recharge);
  }
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge);
}

// Sends the slot's whole state to the image again from the services. Creation, a change of agent,
// a bar notice and a failed InSync all end up here, so a new piece of image state needs adding
// here as well as in Notice.
void GmSkillSlotRefresh(SkillSlot *s) {
  InSync(s);
  // Copied after InSync, which may just have replaced the skill.
  const uint32_t agent = s->m_agentId, hotKey = s->m_hotKey, skill = s->m_skillId;
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Word(skill));
  SendAdrenaline(s);
  // For an empty slot the test on skill sends false without asking the service; the flags below do
  // the same.
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, Word(skill && Svc().slotDisabled(agent, hotKey)));
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT,
        Word(skill && Svc().slotPending(agent, hotKey)));
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE, Word(skill && Svc().slotActive(agent, hotKey)));
  SendRecharge(s);
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_UNAVAILABLE, Word(skill && !Svc().isUsableHere(skill)));
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_HINT,
        Word(HasStyle(s, SKILL_BAR_STYLE_IN_PLAY) && skill &&
             Svc().mapKind() == MISSION_MAP_GAME));
  GmSkillSlotUpdateTooltip(s);
}

// While the deck builder edits another agent's bar, the bars that open it
// dim.
void GmSkillSlotSetDarkened(SkillSlot *s, uint32_t deckAgent) {
  // Which agent is being edited does not matter here, just whether there is one. Slots without the
  // deck builder style stay undimmed.
  bool darkened = HasStyle(s, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) && deckAgent;
  // Repeated messages with the same outcome stop here, so a second darkener is not made and a
  // missing one is not destroyed.
  if (darkened == s->m_darkened)
    return;
  s->m_darkened = darkened;
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DESATURATED, Word(darkened));
  uint32_t darkener = FrameGetChild(s->m_frameId, CHILD_DARKENER);
  if (!darkened) {
    ASSERT_MSG(darkener, "darkenerFrameId");
    if (darkener)
      FrameDestroy(darkener);
    return;
  }
  ASSERT_MSG(!darkener, "!darkenerFrameId");
  if (darkener)
    return;
  darkener =
      FrameCreate(s->m_frameId, DARKENER_STYLE, CHILD_DARKENER, CtlImgProc, nullptr, nullptr);
  if (!darkener)
    return;
  // Takes all mouse flags off the overlay, leaving clicks and drops to the slot beneath it.
  FrameSetMouseFlags(darkener, 0, ~0u);
  FrameSetZOrder(darkener, 2);
  HGrMaterial material = GrBuildSolidMaterial(DARKENER_COLOR, DARKENER_MATERIAL_FLAGS, 0);
  CtlImgSetImage(darkener, material, {0, 0}, {1, 1}, {1, 1});
  HandleCloseSafe(material);
}

// Switches the slot to another agent, or to none with zero. The same agent again is ignored, so
// this cannot be used to force a refresh.
void SetAgent(SkillSlot *s, uint32_t agent) {
  if (agent == s->m_agentId)
    return;
  s->m_agentId = agent;
  Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_AGENT, Word(agent));
  // Read before the refresh, so that InSync finds the cache up to date and does not log the change
  // of agent as a mismatch.
  ReadSlot(s, &s->m_skillId, &s->m_skillCopy);
  GmSkillSlotRefresh(s);
  GmSkillSlotUpdateHotKeyLabel(s);
  // Asked for because the builder may have been opened before this agent was set. It stays zero,
  // meaning not dimmed, if nobody answers.
  uint32_t deckAgent = 0;
  FrameBroadcastMessage(UI_MSG_SKILL_BAR_DECK_AGENT_QUERY, nullptr, &deckAgent);
  if (FrameIsValid(s->m_frameId))
    GmSkillSlotSetDarkened(s, deckAgent);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  SkillSlot *s = CtlRecordCreate<SkillSlot>(hdr);
  if (!s)
    return;
  s->m_frameId = hdr->frameId;
  // The parameter points at a pointer-sized value that is itself the index, not an address. A null
  // parameter gives slot 0.
  s->m_hotKey = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
  ASSERT_MSG(s->m_hotKey < CHAR_SKILL_HOTKEYS, "hotKeyIndex < CHAR_SKILL_HOTKEYS");
  // Keeps the index in range if the assertion lets execution go on: with eight slots, 9 becomes 1.
  s->m_hotKey %= CHAR_SKILL_HOTKEYS;
  // The image has to exist before the refresh below, as Image drops messages while there is no
  // child to take them.
  uint32_t image = FrameCreate(hdr->frameId, IMAGE_STYLE, CHILD_IMAGE, GmCtlSkillImageProc,
                               nullptr, nullptr);
  if (image) {
    FrameSetMouseFlags(image, 0, ~0u);
    FrameSetZOrder(image, 0);
  }
  // No agent is set yet, so this shows an empty slot; SKILLSLOT_MSG_SET_AGENT fills it later.
  GmSkillSlotRefresh(s);
  UpdateTooltipPlacement(s);
  GmSkillSlotUpdateHotKeyLabel(s);
  FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_DROP, 0);
  FrameRegisterMessage(hdr->frameId, FRAME_MSG_KEY_REMAP);
  // These slots light up with the whole bar, so they must hear of hovering over frames other than
  // their own.
  if (hdr->style & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)
    FrameRegisterMessage(hdr->frameId, FRAME_MSG_MOUSE_OVER_FRAME);
  for (uint32_t msg : UI_MESSAGES)
    FrameRegisterMessage(hdr->frameId, msg);
}

// ---- Placing ------------------------------------------------------------------------

// How many copies of the skill the agent may put on its bar: the unlocked
// ones for the character (one in sealed-deck and open-skill maps), one for
// a hero, whose skills are the account's.
uint32_t CopiesFor(const SkillSlot *s, const ConstSkill &skill, uint32_t sourceSkillId) {
  if (s->m_agentId == Svc().controlledAgent()) {
    uint32_t copies = Svc().skillCopies(skill.id);
    uint32_t mission = Svc().missionId();
    if (Svc().isSealedDeckMap(mission)) {
      uint32_t seed = Svc().prefValue(PREF_VALUE_SEALED_SEED);
      bool elite = skill.flags & SKILL_FLAG_ONE_PER_BAR;
      // The seeded deck is searched under the skill's own profession and then under 0. If there is
      // no seed or no match, the unlocked count from above stands.
      if (seed && (Svc().sealedDeckHasSkill(skill.id, seed, skill.profession, elite) ||
                   Svc().sealedDeckHasSkill(skill.id, seed, 0, elite)))
        copies = 1;
    } else if (Svc().isOpenSkillMap(mission)) {
      copies = 1;
    }
    return copies;
  }
  if (Svc().activeHeroByAgent(s->m_agentId)) {
    // Looked up under the id that was dragged in, not under the linked skill that may take its
    // place on the bar.
    if (!Svc().skillUnlocks().BitTest(sourceSkillId)) {
      LogMsgA(2, "UI: skill %u is not among the account's skills", sourceSkillId);
      return 0;
    }
    return 1;
  }
  LogMsgA(2, "UI: agent %u has no bar a skill can be placed on", s->m_agentId);
  return 0;
}

// Puts a skill from outside the bar into this slot. The id is first resolved to the one the bar
// stores, then checked against the copies allowed; after that either copy 0 moves here or the
// conflicting slots are emptied. Nothing is written to the bar before those checks pass.
void GmSkillSlotPlaceSkill(SkillSlot *s, uint32_t sourceSkillId) {
  ASSERT_MSG(sourceSkillId, "sourceSkillId");
  ASSERT_MSG(sourceSkillId != s->m_skillId, "sourceSkillId != m_skillId");
  const ConstSkill *skill = SkillOf(sourceSkillId);
  if (!skill || sourceSkillId == s->m_skillId)
    return;
  // A linked skill is replaced by its counterpart, unless the link is SKILL_LINK_NONE, in which
  // case it is placed as itself.
  if ((skill->flags & SKILL_FLAG_LINKED) && skill->linkedSkill != SKILL_LINK_NONE) {
    if (!(skill = SkillOf(skill->linkedSkill)))
      return;
  }
  if (skill->id == SKILL_PLACED_AS_OTHER)
    skill = ConstSkillGet(SKILL_PLACED_INSTEAD);
  const uint32_t skillId = skill->id, agent = s->m_agentId;
  const uint32_t copies = CopiesFor(s, *skill, sourceSkillId);
  if (!copies)
    return;

  // The copies already on the bar, and where the first one is.
  uint32_t held[CHAR_SKILL_HOTKEYS], heldCount = 0;
  // One past the last slot means that copy 0 has not been found.
  uint32_t hotKeyOfCopyZero = CHAR_SKILL_HOTKEYS;
  uint32_t barSkills[CHAR_SKILL_HOTKEYS];
  // Runs from the last slot down, so if copy 0 turned up twice the lowest slot would be kept. Each
  // slot adds at most one entry, so held cannot overflow.
  for (uint32_t i = CHAR_SKILL_HOTKEYS; i--;) {
    uint32_t id = 0, copy = 0;
    Svc().slotGet(agent, i, &id, &copy);
    barSkills[i] = id;
    if (id != skillId)
      continue;
    held[heldCount++] = copy;
    if (copy == 0)
      hotKeyOfCopyZero = i;
  }
  // Finds the lowest copy number not on the bar: with copies 0 and 2 held it stops at 1, with none
  // held at 0.
  uint32_t freeCopy = 0;
  while (std::find(held, held + heldCount, freeCopy) != held + heldCount)
    ++freeCopy;

  if (freeCopy >= copies) {
    // Every copy is on the bar: the first one moves here.
    ASSERT_MSG(hotKeyOfCopyZero != CHAR_SKILL_HOTKEYS, "CHAR_SKILL_HOTKEYS != hotKeyOfCopyZero");
    // freeCopy can reach copies, which is at least 1, only by passing 0, so copy 0 must have been
    // among those held.
    if (hotKeyOfCopyZero == CHAR_SKILL_HOTKEYS)
      return;
    // The old slot is emptied before the new one is written, so copy 0 does not sit in two slots
    // in between.
    Svc().slotSet(agent, hotKeyOfCopyZero, 0, 0);
    freeCopy = 0;
  } else {
    // The skill table knows empty slots as SKILLS; an id past the table
    // (from the server) clashes with nothing and stays.
    uint32_t scan[CHAR_SKILL_HOTKEYS];
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
      scan[i] = barSkills[i] && barSkills[i] < SKILLS ? barSkills[i] : (uint32_t)SKILLS;
      if (barSkills[i] >= SKILLS)
        LogMsgA(2, "UI: skill bar slot %u holds skill %u, past the skill table", i, barSkills[i]);
    }
    // Bit i stands for slot i: a result of 0x05 empties slots 0 and 2.
    uint8_t conflicts = Svc().barConflicts(skillId, s->m_hotKey, scan);
    for (uint32_t i = 0; i < CHAR_SKILL_HOTKEYS; ++i) {
      if (!(conflicts & (1u << i)))
        continue;
      Svc().slotSet(agent, i, 0, 0);
      const uint32_t removed = scan[i];
      // The notice is for skills limited to three per bar; others are removed silently. The SKILLS
      // marker has to be ruled out first, as it is no index into the table.
      if (removed >= SKILLS || !(ConstSkillGet(removed)->flags & SKILL_FLAG_THREE_PER_BAR))
        continue;
      Svc().displayCodedText(
          COMM_NOTICE, TextEncodeIdArgs(TEXT_SKILL_REMOVED, TEXT_PARAM_NUM_FIRST,
                                        (uint32_t)TEXT_SKILL_REMOVED_COUNT, TEXT_PARAM_CODED_FIRST,
                                        TextEncodeId(ConstSkillGet(removed)->name), 0u));
    }
  }
  // Both branches end here. The slot's own cache is left alone and catches up through
  // UI_MSG_CHAR_SKILL_BAR or the next InSync.
  Svc().slotSet(agent, s->m_hotKey, skillId, freeCopy);
}

// ---- Input --------------------------------------------------------------------------

void BeginDrag(const SkillSlot *s, uint32_t button) {
  // Stays zero if there is no image to measure; otherwise the drag frame takes the size of the
  // slot's image.
  FramePoint size = {0, 0};
  if (uint32_t image = FrameGetChild(s->m_frameId, CHILD_IMAGE))
    FrameGetPlacement(image, nullptr, &size, nullptr, nullptr);
  // A drag frame left over from a drag that never ended would refuse the
  // new one.
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  uint32_t drag =
      FrameCreateDragFrame(0, GmCtlSkillImageProc, nullptr, size, {size.x / 2, size.y / 2});
  if (drag)
    FrameSendMessage(drag, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, Word(s->m_skillId), nullptr);
  // The index is a real slot, below CHAR_SKILL_HOTKEYS, so a drop on another slot of the bar
  // becomes a swap. A source outside the bar sends CHAR_SKILL_HOTKEYS itself and gets a placement.
  const SkillMouseOp op = {s->m_skillId, s->m_agentId, s->m_hotKey};
  FrameDragBegin(s->m_frameId, button, 0, MOUSE_OP_DRAG_SKILL, &op, sizeof op);
}

// Does the first thing that applies: toggle a hero's skill, call out the skill in an outpost, open
// the deck builder, use the skill, or begin a drag. The order matters, because a slot can meet
// several of these conditions at once.
void GmSkillSlotClick(SkillSlot *s, uint32_t button) {
  if (!InSync(s))
    GmSkillSlotRefresh(s);
  // Copied so that the frame can be tested after the broadcast without reading the record, which
  // is gone if a handler destroyed the slot.
  const uint32_t agent = s->m_agentId, hotKey = s->m_hotKey, frame = s->m_frameId;
  const bool hero = agent && Svc().activeHeroByAgent(agent);
  if (hero && s->m_skillId) {
    // Handlers of the broadcast answer through this. Left at zero, the click goes on as an
    // ordinary one.
    uint32_t toggle = 0;
    FrameBroadcastMessage(UI_MSG_SKILL_BAR_HERO_CLICK_QUERY, nullptr, &toggle);
    if (toggle) {
      Svc().heroToggleSkill(agent, hotKey);
      return;
    }
    if (!FrameIsValid(frame))
      return;
  }
  const uint32_t mapKind = Svc().mapKind();
  if (Svc().callTargetKeyDown() && mapKind == MISSION_MAP_OUTPOST) {
    Svc().callTarget(CALL_TARGET_SKILL, agent);
  } else if (HasStyle(s, SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON)) {
    FrameBroadcastMessage(UI_MSG_SKILL_BAR_OPEN_DECK, Word(agent), nullptr);
  } else if (HasStyle(s, SKILL_BAR_STYLE_IN_PLAY) && s->m_skillId && mapKind == MISSION_MAP_GAME) {
    // For a hero, clicking a skill that is already active cancels it; otherwise it is used on the
    // current target.
    if (!hero)
      Svc().useHotKey(agent, hotKey);
    else if (Svc().slotActive(agent, hotKey))
      Svc().heroCancelSkill(agent, hotKey);
    else
      Svc().heroUseSkill(agent, hotKey, Svc().target());
  } else if (s->m_skillId) {
    // Reached when the skill cannot be used by clicking, such as in an outpost or on a bar without
    // the in-play style.
    BeginDrag(s, button);
  }
}

// Skills come from the bar's own agent; outside outposts only the bar's
// own slots may trade places.
bool Accepts(const SkillSlot *s, const SkillMouseOp &op) {
  // The skill comparison also refuses a slot dropped on itself and a swap between two copies of
  // one skill, which would change nothing visible.
  return s->m_agentId && op.agentId == s->m_agentId && op.skillId != s->m_skillId &&
         !(Svc().mapKind() != MISSION_MAP_OUTPOST && op.hotKeyIndex == CHAR_SKILL_HOTKEYS);
}

void Drop(SkillSlot *s, const FrameDragMsg *drag) {
  // Brought up to date first, because Accepts compares the dragged skill with the cached one.
  if (!InSync(s))
    GmSkillSlotRefresh(s);
  if (drag->type == MOUSE_OP_DRAG_SKILL && drag->data) {
    const SkillMouseOp &op = *(const SkillMouseOp *)drag->data;
    ASSERT_MSG(s->m_agentId, "m_agentId");
    ASSERT_MSG(op.skillId, "mouseOp.skillId");
    ASSERT_MSG(op.agentId, "mouseOp.agentId");
    ASSERT_MSG(op.hotKeyIndex <= CHAR_SKILL_HOTKEYS, "mouseOp.hotKeyIndex <= CHAR_SKILL_HOTKEYS");
    if (Accepts(s, op) && op.skillId && op.hotKeyIndex <= CHAR_SKILL_HOTKEYS) {
      if (op.hotKeyIndex == CHAR_SKILL_HOTKEYS) {
        GmSkillSlotPlaceSkill(s, op.skillId);
      } else {
        // The source slot is read again, since the bar may have changed during the drag. If it no
        // longer holds the dragged skill, the swap is dropped.
        uint32_t skill = 0, copy = 0;
        Svc().slotGet(s->m_agentId, op.hotKeyIndex, &skill, &copy);
        if (skill == op.skillId)
          Svc().slotSwap(s->m_agentId, op.hotKeyIndex, s->m_hotKey);
      }
    }
  }
  if (FrameIsValid(s->m_frameId))
    Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, nullptr);
}

void SetCursorArt(uint32_t frame, uint32_t fileId) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  const int32_t hotSpot[2] = {0, 0};
  FrameSetCursorArt(frame, path, hotSpot);
}

// Handles the messages that go to the slot where the drag began, while Drop runs on the slot that
// receives it.
int32_t DragSource(SkillSlot *s, uint32_t msgId, const FrameDragMsg *drag) {
  ASSERT_MSG(drag && drag->type == MOUSE_OP_DRAG_SKILL, "MOUSE_OP_DRAG_SKILL == msg.code");
  if (!drag || drag->type != MOUSE_OP_DRAG_SKILL)
    return 0;
  if (msgId == FRAME_MSG_DRAG_MOVE) {
    if (drag->dropAccepted) {
      SetCursorArt(s->m_frameId, CURSOR_ART_DROP);
    } else {
      SetCursorArt(s->m_frameId, CURSOR_ART_NO_DROP);
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(CURSOR_IMAGE_NO_DROP, path);
      FrameSetCursorImage(s->m_frameId, path);
    }
    return 1;
  }
  // A slot that accepts answers DROP_ACCEPT and rewrites the bar itself in Drop, so the source is
  // emptied here just for DROP_TAKEN_BACK.
  if (drag->dropAccepted == DROP_TAKEN_BACK)
    Svc().slotSet(s->m_agentId, s->m_hotKey, 0, 0);
  if (FrameIsValid(s->m_frameId))
    FrameClearCursor(s->m_frameId);
  // Removes the frame made in BeginDrag, whether or not the drop was accepted.
  FrameDestroyDragFrame();
  return 1;
}

// ---- Notices ------------------------------------------------------------------------

bool SameSkill(const SkillSlot *s, uint32_t agent, uint32_t skill, uint32_t copy) {
  // Matches on skill and copy rather than on the slot's index, so with copies 0 and 1 of a skill
  // on the bar just one of them reacts.
  return agent == s->m_agentId && skill == s->m_skillId && copy == s->m_skillCopy;
}

// Handles the registered UI messages. They are not addressed to one slot, so each case first
// compares the agent, slot, skill or preference it concerns and ignores the rest.
void Notice(SkillSlot *s, uint32_t msgId, void *param) {
  switch (msgId) {
    case UI_MSG_CHAR_SKILL_CHARGE_GAIN: {
      auto *n = (CharCliSkillChargeGainNotice *)param;
      if (n && n->agent == s->m_agentId)
        Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_ADRENALINE_TIMER, &n->amount);
      break;
    }
    case UI_MSG_CHAR_SKILL_CHARGE:
      // The notice serves as a prompt only; SendAdrenaline reads the current charge from the
      // service.
      if (param && ((const CharCliSkillAgentNotice *)param)->agent == s->m_agentId)
        SendAdrenaline(s);
      break;
    case UI_MSG_CHAR_SKILL_DISABLED: {
      auto *n = (const CharCliSkillDisabledNotice *)param;
      if (n && n->agent == s->m_agentId && n->hotKey == s->m_hotKey) {
        Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DISABLED, Word(n->on));
        GmSkillSlotUpdateTooltip(s);
      }
      break;
    }
    case UI_MSG_CHAR_SKILL_PENDING:
    case UI_MSG_CHAR_SKILL_ACTIVE: {
      auto *n = (const CharCliSkillUseNotice *)param;
      if (n && SameSkill(s, n->agent, n->skill, n->copy))
        Image(s,
              msgId == UI_MSG_CHAR_SKILL_PENDING
                  ? (uint32_t)GM_CTL_SKILL_IMAGE_MSG_SET_ANIMATED_HIGHLIGHT
                  : (uint32_t)GM_CTL_SKILL_IMAGE_MSG_SET_ACTIVE,
              Word(n->on));
      break;
    }
    case UI_MSG_CHAR_SKILL_RECHARGE: {
      auto *n = (const CharCliSkillRechargeNotice *)param;
      if (n && SameSkill(s, n->agent, n->skill, n->copy)) {
        // Passed on unscaled, unlike the service's milliseconds, which SendRecharge divides by
        // 1000.
        float recharge[2] = {n->value, n->seconds};
        Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE, recharge);
      }
      break;
    }
    case UI_MSG_CHAR_SKILL_BAR: {
      if (!param || ((const CharCliSkillAgentNotice *)param)->agent != s->m_agentId)
        break;
      // Read into locals because the capture test needs the previous skill still in the cache.
      uint32_t skill, copy;
      ReadSlot(s, &skill, &copy);
      // A skill that arrives during play was just captured.
      if (skill && skill != s->m_skillId && Svc().mapKind() == MISSION_MAP_GAME)
        Image(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
      // Stored before the refresh, so that InSync does not report this expected change as a
      // mismatch.
      s->m_skillId = skill;
      s->m_skillCopy = copy;
      GmSkillSlotRefresh(s);
      break;
    }
    case PREF_MSG_FLAG:
      if (param && ((const uint32_t *)param)[0] == PREF_FLAG_HIDE_BAR_TIPS)
        GmSkillSlotUpdateTooltip(s);
      break;
    case UI_MSG_SKILL_BAR_DECK_AGENT:
      GmSkillSlotSetDarkened(s, (uint32_t)(uintptr_t)param);
      break;
    case UI_MSG_SKILL_BAR_HINT_TARGET:
      // Target 8 means slot 2, since 8 = 2 + 6. Bars of other agents ignore the hint.
      if ((uint32_t)(uintptr_t)param == s->m_hotKey + HINT_TARGET_FIRST && s->m_agentId &&
          s->m_agentId == Svc().controlledAgent())
        Image(s, GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE, nullptr);
      break;
    default:
      break;
  }
}

SkillSlot *Ptr(const FrameMsgHdr *hdr) {
  SkillSlot *s = CtlRecordGet<SkillSlot>(hdr);
  ASSERT_MSG(s, "ptr");
  return s;
}

}  // namespace

// Creation and destruction are dealt with before the record is fetched, as it does not exist
// before the one or after the other. Messages not answered by a return of their own go on to
// FrameDefProc.
int32_t GmSkillSlotProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (!hdr->param)  // the class-wide messages
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillSlot>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  SkillSlot *s = Ptr(hdr);
  if (!s)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_MOUSE_DOWN: {
      auto *mouse = (const FrameMouseMsg *)param;
      if (mouse && mouse->button == 0)
        GmSkillSlotClick(s, mouse->button);
      break;
    }
    case FRAME_MSG_MOUSE_OVER:
      // Slots of a deck builder button take their highlight from FRAME_MSG_MOUSE_OVER_FRAME
      // instead; setting it here too would make the two disagree.
      if (!(hdr->style & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON))
        Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, Word(param && s->m_skillId));
      break;
    case FRAME_MSG_MOUSE_OVER_FRAME: {
      auto *over = (const FrameMouseOverRec *)param;
      if (!(hdr->style & SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON) || !over)
        break;
      // The whole bar is one button: every slot lights up with it.
      uint32_t bar = FrameGetParent(s->m_frameId);
      // A null newFrame counts as not hovered, which turns the highlight off. The bar itself and
      // anything inside it count as hovered.
      bool hovered =
          over->newFrame && (over->newFrame == bar || FrameIsAncestor(bar, over->newFrame));
      Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_HIGHLIGHT, Word(hovered));
      break;
    }
    case FRAME_MSG_DRAG_OVER: {
      auto *drag = (const FrameDragMsg *)param;
      if (!drag || drag->type != MOUSE_OP_DRAG_SKILL)
        break;
      // A drag without data is refused. The same answer drives both the drop mark on the image and
      // the code returned to the drag.
      bool accept = drag->data && Accepts(s, *(const SkillMouseOp *)drag->data);
      Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, Word(accept));
      if (drag->accept)
        *drag->accept = accept ? (int32_t)DROP_ACCEPT : 0;
      return 1;
    }
    case FRAME_MSG_DROP:
      if (param)
        Drop(s, (const FrameDragMsg *)param);
      return 1;
    case FRAME_MSG_DRAG_HOVER:
      // A null parameter removes the drop mark that FRAME_MSG_DRAG_OVER may have left.
      if (!param)
        Image(s, GM_CTL_SKILL_IMAGE_MSG_SET_DROP_TARGET, nullptr);
      break;
    case FRAME_MSG_DRAG_MOVE:
    case FRAME_MSG_DRAG_END:
      return DragSource(s, hdr->msgId, (const FrameDragMsg *)param);
    case FRAME_MSG_KEY_REMAP:
      GmSkillSlotUpdateHotKeyLabel(s);
      break;
    case SKILLSLOT_MSG_SET_AGENT:
      SetAgent(s, (uint32_t)(uintptr_t)param);
      return 1;
    case SKILLSLOT_MSG_SET_MODE: {
      auto *mode = (const GmSkillSlotMode *)param;
      ASSERT_MSG(mode && mode->modeEdge < MODE_EDGES, "msg.modeEdge < MODE_EDGES");
      ASSERT_MSG(mode && mode->modeType < MODE_TYPES, "msg.modeType < MODE_TYPES");
      // An invalid mode is answered with 0 and leaves the old one in force, so the stored pair is
      // either valid or still the initial one.
      if (!mode || mode->modeEdge >= MODE_EDGES || mode->modeType >= MODE_TYPES)
        return 0;
      if (mode->modeEdge != s->m_modeEdge || mode->modeType != s->m_modeType) {
        s->m_modeEdge = mode->modeEdge;
        s->m_modeType = mode->modeType;
        UpdateTooltipPlacement(s);
      }
      return 1;
    }
    default:
      Notice(s, hdr->msgId, param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The pet commander: the panel of one pet with its AI-mode buttons. The
// mode-0 button also locks the pet on the current target; a second press on
// the locked target lets go and returns the pet to the mode it had.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccpet.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/party/gmherocmd_internal.h"

namespace {

// Shows one pet in a floating panel and turns presses on its mode buttons into target and AI-mode
// orders. The panel record holds the pet, its mode and the locked target; a button keeps just its
// frame and its own mode and asks the panel for the rest through parent notifications, so the
// panel record must be filled before the buttons are created. A press stores the lock in the panel
// first and then calls the services; mode and target changes arrive as broadcasts, which update
// the record and redraw the buttons.
enum : uint32_t {
  STYLE_BUTTON = 0x100,
  STYLE_DOLL = AGENT_DOLL_STYLE_BORDER,
  STYLE_EFFECTS = 0x4100,
  STYLE_UPKEEP = 0x6100,
  STYLE_HEALTH = 0xa0100,
  // Marks a mode that is not known. It lies outside 0 to 2, so no button is drawn as chosen for it
  // and Press sends no mode order.
  NO_MODE = ~0u,
  TEXT_TITLE = 63271,
  TEXT_UNKNOWN_PET = 704,
  TEXT_ATTACK_PET_TARGET = 56286,
  TEXT_ATTACK_TARGET = 56285,
  TEXT_NO_TARGET = 56287,
  UI_MSG_TARGET_CHANGED = 0x10000020,
  AGENT_TYPE_CHARACTER = 219,
};
constexpr float EFFECTS_SIDE = 26;
// Plain tooltips, indexed by mode. The mode-0 entry is used only while the button's panel has no
// pet, since Tooltip otherwise builds a text with names.
const uint32_t MODE_TEXTS[CHAR_AI_MODES] = {58774, 58775, 58776};
const uint32_t MODE_ICONS[AI_MODE_ICONS] = {0, 1, 2};

const GmCommanderServices &Svc() {
  return GmCommanderSvc();
}

// Shared by the buttons of every pet panel: opened at class init, closed and set back to null at
// class shutdown. Draw tolerates either being null.
HFrameImageList s_images, s_highlight;

// ---- Panel -------------------------------------------------------------------------

struct PetPanel {
  uint32_t m_frameId;
  uint32_t pet;
  // Comes from the pet's record at creation, then from the mode broadcasts that arrive while
  // nothing is locked. A lock leaves it alone, which is why it can serve as the mode to return to.
  uint32_t shownMode;
  // 0 means no lock. It is written both by a button press and by the pet-target broadcast, so a
  // target set elsewhere locks the panel too.
  uint32_t lockedTarget;
};

// Builds the title from the pet's own name, or the unknown-pet text when there is no record or no
// name, and a number that is asked for by broadcast. Runs at creation and again on
// UI_MSG_PET_COMMANDER_TITLE.
void Title(PetPanel *p) {
  CharCliPet pet = {};
  TextWordArray name;
  if (Svc().petGet(p->pet, &pet) && pet.name)
    TextEncodeIdArgsInto(&name, 8, TEXT_PARAM_LITERAL_FIRST, pet.name, 0u);
  else
    TextEncodeIdInto(&name, TEXT_UNKNOWN_PET);
  // Whoever hears the query writes the number through the pointer; it stays 0 when nobody answers.
  uint32_t number = 0;
  FrameBroadcastMessage(UI_MSG_PET_TITLE_NUMBER, (void *)(uintptr_t)p->pet, &number);
  TextWordArray title;
  TextEncodeIdArgsInto(&title, TEXT_TITLE, 1u, number, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
  FrameSetTitle(p->m_frameId, title.Ptr());
  FrameContentInvalidate(p->m_frameId);
}

// Child codes double as modes here, because the first mode button has code 0. The loops in measure
// and layout rely on the same match.
void RedrawButtons(const PetPanel *p) {
  for (int32_t code = PET_CMD_CHILD_MODE_FIRST; code < (int32_t)CHAR_AI_MODES; ++code)
    if (uint32_t button = FrameGetChild(p->m_frameId, code))
      FrameContentInvalidate(button);
}

// Needs the frame id and pet already in the record: each button builds its tooltip while it is
// being created and asks this panel for the pet.
void PanelCreate(PetPanel *p) {
  uint32_t frame = p->m_frameId;
  for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
    FrameCreate(frame, STYLE_BUTTON, PET_CMD_CHILD_MODE_FIRST + (int32_t)mode, PetAiModeButtonProc,
                (void *)(uintptr_t)mode, nullptr);
  uint32_t doll = FrameCreate(frame, STYLE_DOLL, PET_CMD_CHILD_DOLL, GmAgentDollProc, nullptr,
                              nullptr);
  FrameCreate(frame, STYLE_EFFECTS, PET_CMD_CHILD_EFFECTS, GmEffectMonitorProc, nullptr, nullptr);
  // The status bar is optional, so later code looks the health child up and skips it when it is
  // absent.
  if (FrameProc status = Svc().statusBarProc)
    FrameCreate(frame, STYLE_HEALTH, PET_CMD_CHILD_HEALTH, status, nullptr, nullptr);
  FrameCreate(frame, STYLE_UPKEEP, PET_CMD_CHILD_UPKEEP, GmEffectMonitorProc, nullptr, nullptr);
  for (int32_t code : {PET_CMD_CHILD_EFFECTS, PET_CMD_CHILD_HEALTH, PET_CMD_CHILD_UPKEEP})
    if (uint32_t child = FrameGetChild(frame, code))
      FrameSendMessage(child, COMMANDER_MSG_SET_AGENT, (void *)(uintptr_t)p->pet, nullptr);
  if (doll) {
    GmDollRotation rotation = {0, 0, 14};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_ROTATION, &rotation, nullptr);
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)p->pet, nullptr);
    GmDollCamera camera = {3, 1};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
  }
  Title(p);
  CharCliPet pet = {};
  bool known = Svc().petGet(p->pet, &pet);
  ASSERT_MSG(known, "success");
  // A failed lookup or a mode past 2 becomes NO_MODE, and the first usable mode broadcast then
  // fills it in.
  p->shownMode = known && pet.aiMode < CHAR_AI_MODES ? pet.aiMode : NO_MODE;
  for (uint32_t msg : {(uint32_t)UI_MSG_PET_COMMANDER_TITLE, (uint32_t)UI_MSG_CHAR_PET_REMOVED,
                       (uint32_t)UI_MSG_CHAR_PET_AI_MODE, (uint32_t)UI_MSG_CHAR_PET_TARGET,
                       (uint32_t)GM_MSG_PET_HANDLED_QUERY})
    FrameRegisterMessage(frame, msg);
  // Comes last, when the children, the title, the mode and the message registrations are in place,
  // so a listener that queries the panel in reply finds it complete.
  FrameBroadcastMessage(UI_MSG_PET_COMMANDER_OPENED, (void *)(uintptr_t)p->pet, nullptr);
}

// The size the layout above takes inside the available room: the doll, the
// three buttons beside it and the health bar over them.
FramePoint PanelMeasure(uint32_t frame, const FrameMeasureRec *rec) {
  // Must take the same steps with the same numbers as PanelLayout, or the panel asks for a size
  // its children do not fit.
  FrameRect m = {0, 0, rec->availWidth, rec->availHeight};
  FramePoint used = {0, 0};
  FrameMarginsReserve(3, FRAME_MARGINS_LEFT, &m, &used);
  float height = m.y1 - m.y0;
  if (uint32_t doll = FrameGetChild(frame, PET_CMD_CHILD_DOLL)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 height, height, 0, 0, 0, 0};
    FrameMarginsMeasure(doll, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                        &used, &params);
  }
  // The buttons' margins lie within the doll's height.
  FrameMarginsShrink(2, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &m);
  // The margins have already taken 4 units and another 20 go here. For a height of 64 the side is
  // 60 - 20 = 40 and the width is 3 + 64 + 3 * 40 = 187. For a height of 20 the result would be
  // -4, so it is held at 0 and the width is 23.
  float side = std::max(m.y1 - m.y0 - 16 - 4, 0.0f);
  for (int32_t code = PET_CMD_CHILD_MODE_FIRST; code < (int32_t)CHAR_AI_MODES; ++code)
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                       FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                   side, side, 0, 0, 0, 0};
      FrameMarginsMeasure(button, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                          &m, &used, &params);
    }
  return used;
}

void PanelLayout(uint32_t frame, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &m);
  float height = m.y1 - m.y0;
  if (uint32_t doll = FrameGetChild(frame, PET_CMD_CHILD_DOLL)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 height, height, 0, 0, 0, 0};
    FrameMarginsPlace(doll, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                      &params);
  }
  FrameMarginsShrink(2, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &m);
  float side = std::max(m.y1 - m.y0 - 16 - 4, 0.0f);
  // Stays 0 when there is no button, so the health bar then loses only the 2-unit gap.
  float placed = 0;
  for (int32_t code = PET_CMD_CHILD_MODE_FIRST; code < (int32_t)CHAR_AI_MODES; ++code)
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                       FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                   side, side, 0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
                        &m, &params);
      placed = params.outHeight;
    }
  // Takes the buttons' height and a 2-unit gap off the y1 end, leaving the rest to the health bar.
  // At height 64 the range is 2 to 62; with 40 placed, y1 becomes 20 and 18 units remain. The
  // lower bound keeps the range from turning negative in a small panel.
  m.y1 = std::max(m.y1 - placed - 2, m.y0);
  if (uint32_t health = FrameGetChild(frame, PET_CMD_CHILD_HEALTH))
    FrameMarginsPlace(health, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP, &m, nullptr);
  // The effect rows hang below the panel, the upkeep row first.
  float y = -9;
  for (int32_t code : {PET_CMD_CHILD_UPKEEP, PET_CMD_CHILD_EFFECTS}) {
    uint32_t effects = FrameGetChild(frame, code);
    if (!effects)
      continue;
    float iconMax = EFFECTS_SIDE;
    // Sent before measuring, so that the size below is taken with this icon limit.
    FrameSendMessage(effects, GM_EFFECT_MSG_SET_ICON_MAX, &iconMax, nullptr);
    FramePoint size = {0, 0};
    FrameMeasure(&size, effects, {0, 0});
    // The y axis points up and the rectangle starts at its lower edge, hence y - size.y. With a
    // row 26 high the upkeep row spans -35 to -9 and the effects row starts its way down from -38.
    FrameSetRect(effects, {0, y - size.y}, size);
    y -= size.y + 3;
  }
}

// The words of a broadcast record.
uint32_t Word(const void *param, uint32_t index) {
  return param ? ((const uint32_t *)param)[index] : 0;
}

int32_t OnButtonNotify(PetPanel *p, const FrameNotifyRec *n) {
  switch (n->notifyId) {
    case PET_NOTIFY_PET:
      return (int32_t)p->pet;
    case PET_NOTIFY_MODE: {
      bool withLock = n->a && *(const uint32_t *)n->a;
      // With the lock taken into account a locked pet reports mode 0, which lights the attack
      // button; without it the caller gets the mode to return to. NO_MODE survives the trip
      // through int32_t and back.
      return (int32_t)(withLock && p->lockedTarget ? 0u : p->shownMode);
    }
    case PET_NOTIFY_LOCKED:
      return (int32_t)p->lockedTarget;
    case PET_NOTIFY_LOCK:
      // Here the argument is the target id itself, not a pointer to it as in PET_NOTIFY_MODE; 0
      // clears the lock.
      p->lockedTarget = (uint32_t)(uintptr_t)n->a;
      return 1;
  }
  return 0;
}

// ---- Buttons -----------------------------------------------------------------------

struct PetButton {
  uint32_t m_frameId;
  uint32_t mode;
};

// The answer is the return value of the panel's OnButtonNotify. An argument may point at a local
// of the caller, as the panel reads it before this returns.
uint32_t AskParent(const PetButton *b, uint32_t notify, void *a = nullptr) {
  return (uint32_t)FrameNotifyParent(b->m_frameId, notify, a, nullptr);
}

// The mode-0 button names the pet and its target; the other buttons use their fixed text. The
// pet's present target wins over the player's current one, and the no-target text is left for when
// neither applies.
void Tooltip(const PetButton *b) {
  TextWordArray text;
  bool built = false;
  uint32_t pet = AskParent(b, PET_NOTIFY_PET);
  if (b->mode == CHAR_AI_MODE_AGGRESSIVE && pet) {
    TextWordArray name;
    // The name is asked for only once the agent is known to be valid and a character; otherwise
    // the unknown-pet text stands in.
    const char16_t *petName = Svc().agentValid(pet) && Svc().agentType(pet) == AGENT_TYPE_CHARACTER
                                  ? Svc().agentName(pet)
                                  : nullptr;
    if (petName)
      TextEncodeIdArgsInto(&name, 8, TEXT_PARAM_CODED_FIRST, petName, 0u);
    else
      TextEncodeIdInto(&name, TEXT_UNKNOWN_PET);
    CharCliPet record = {};
    uint32_t target = Svc().currentTarget();
    if (Svc().petGet(pet, &record) && record.target) {
      const char16_t *other = Svc().agentName(record.target);
      TextEncodeIdArgsInto(&text, TEXT_ATTACK_PET_TARGET, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                           TEXT_PARAM_CODED_FIRST + 1, other ? other : u"", 0u);
    } else if (HeroCommanderIsAttackable(target)) {
      const char16_t *other = Svc().agentName(target);
      TextEncodeIdArgsInto(&text, TEXT_ATTACK_TARGET, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                           TEXT_PARAM_CODED_FIRST + 1, other ? other : u"", 0u);
    } else {
      TextEncodeIdArgsInto(&text, TEXT_NO_TARGET, TEXT_PARAM_CODED_FIRST, name.Ptr(), 0u);
    }
    built = true;
  }
  if (!built)
    TextEncodeIdInto(&text, MODE_TEXTS[b->mode]);
  CommanderSetTip(b->m_frameId, text.Ptr());
}

// Reached only from the target-changed message, which only the mode-0 button registers for. A pet
// that already has a target keeps the button enabled even with nothing targeted, so that the
// player can still let go.
void Refresh(PetButton *b) {
  uint32_t pet = AskParent(b, PET_NOTIFY_PET);
  CharCliPet record = {};
  bool enable = pet && Svc().agentExists(pet) && Svc().petGet(pet, &record) &&
                (record.target || HeroCommanderIsAttackable(Svc().currentTarget()));
  FrameEnable(b->m_frameId, enable);
  Tooltip(b);
  FrameContentInvalidate(b->m_frameId);
}

void Draw(const PetButton *b, const FrameDrawRec *draw) {
  if ((draw->dirtyLayers & 1) && s_images) {
    uint32_t withLock = 1;
    uint32_t shown = AskParent(b, PET_NOTIFY_MODE, &withLock);
    ASSERT_MSG(shown != CHAR_AI_MODES, "petAiMode != CHAR_AI_MODES");
    ASSERT_MSG(b->mode < AI_MODE_ICONS, "m_aiMode < AI_MODE_ICONS");
    // Each mode has two neighbouring images, the second for the chosen state: mode 1 chosen gives
    // 3, mode 2 not chosen gives 4, and mode 0 with a locked target gives 1.
    uint32_t image = 2 * MODE_ICONS[b->mode % AI_MODE_ICONS] + (shown == b->mode ? 1 : 0);
    FrameContentAddImage(b->m_frameId, draw->clientRect, s_images, image, 0, nullptr);
  }
  // Bit 0x20 is layer 5, the layer the highlight is added to, so it can be redrawn apart from the
  // image in layer 0.
  if ((draw->dirtyLayers & 0x20) && FrameIsMouseOver(b->m_frameId) && s_highlight)
    FrameContentAddImage(b->m_frameId, draw->clientRect, s_highlight, 0, 5, nullptr);
}

// Modes 1 and 2 go out with target 0, which also ends a lock. With mode 1 shown and target 55, a
// first press on mode 0 sends target 55 and mode 0; a second finds 55 locked and sends target 0
// and mode 1. The shown mode is not changed here but by the mode broadcast.
void Press(PetButton *b) {
  uint32_t pet = AskParent(b, PET_NOTIFY_PET);
  if (!pet)
    return;
  uint32_t mode = b->mode, target = 0;
  if (mode == CHAR_AI_MODE_AGGRESSIVE) {
    target = Svc().currentTarget();
    // The old lock has to be read before PET_NOTIFY_LOCK overwrites it below. Having no current
    // target counts as letting go.
    if (!target || target == AskParent(b, PET_NOTIFY_LOCKED)) {
      uint32_t withLock = 0;
      mode = AskParent(b, PET_NOTIFY_MODE, &withLock);
      ASSERT_MSG(mode != CHAR_AI_MODES, "petAiMode != CHAR_AI_MODES");
      target = 0;
    }
  }
  // A pet whose mode is not known yet keeps its own.
  AskParent(b, PET_NOTIFY_LOCK, (void *)(uintptr_t)target);
  // The lock is stored before these calls so that a mode broadcast they cause is judged by the new
  // state: ignored after locking, taken after letting go.
  Svc().heroSetTarget(pet, target);
  if (mode < CHAR_AI_MODES)
    Svc().setAiMode(pet, mode);
}

}  // namespace

int32_t PetCommanderFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (PetPanel *p = CtlRecordCreate<PetPanel>(hdr)) {
      // The create message's param points at the creator's pointer, which in turn points at the
      // pet's id; a null at either level gives pet 0.
      auto *create = (const uint32_t *)(param ? *(void **)param : nullptr);
      *p = {frame, create ? create[0] : 0, NO_MODE, 0};
      PanelCreate(p);
    }
    return FrameDefProc(hdr, param, extra);
  }
  PetPanel *p = CtlRecordGet<PetPanel>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PetPanel>(hdr);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      FrameBroadcastMessage(UI_MSG_PET_COMMANDER_CLOSED, (void *)(uintptr_t)p->pet, nullptr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // Only the mode buttons' four questions are answered here; notifications from the doll,
      // effects and health children go on to the default handling.
      if (n && n->childCode >= PET_CMD_CHILD_MODE_FIRST && n->childCode < (int32_t)CHAR_AI_MODES &&
          n->notifyId >= PET_NOTIFY_PET && n->notifyId <= PET_NOTIFY_LOCK)
        return OnButtonNotify(p, n);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        PanelLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      // The classes below measure first; the layout's size, when it has
      // one, replaces theirs.
      int32_t result = FrameDefProc(hdr, param, extra);
      auto *rec = (FrameMeasureRec *)param;
      if (rec && rec->desired) {
        FramePoint size = PanelMeasure(frame, rec);
        if (size.x != 0 || size.y != 0)
          *rec->desired = size;
      }
      return result;
    }
    case COMMANDER_MSG_SET_AGENT:
      return (int32_t)p->pet;
    case UI_MSG_CHAR_PET_REMOVED:
      // Destroying the frame ends its record as well, so p must not be used after this.
      if ((uint32_t)(uintptr_t)param == p->pet)
        FrameDestroy(frame);
      return 1;
    case UI_MSG_CHAR_PET_AI_MODE:
      if (Word(param, 0) == p->pet) {
        // While a target is locked the pet runs in mode 0 by the panel's own order. Taking that
        // mode over would lose the one to return to, so it is ignored until the lock is gone.
        if (!p->lockedTarget && Word(param, 1) < CHAR_AI_MODES)
          p->shownMode = Word(param, 1);
        RedrawButtons(p);
      }
      return 1;
    case UI_MSG_CHAR_PET_TARGET:
      if (Word(param, 0) == p->pet) {
        p->lockedTarget = Word(param, 1);
        RedrawButtons(p);
      }
      return 1;
    case UI_MSG_PET_COMMANDER_TITLE:
      if ((uint32_t)(uintptr_t)param == p->pet)
        Title(p);
      return 1;
    case GM_MSG_PET_HANDLED_QUERY:
      // Answers that this pet has a panel; the flag is left untouched for other pets, so another
      // panel may still set it.
      if (extra && (uint32_t)(uintptr_t)param == p->pet)
        *(bool *)extra = true;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t PetAiModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Class messages are handled before the record lookup because they belong to no single button
  // and have no record.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_images, "!sm_buttonImageList");
      ASSERT_MSG(!s_highlight, "!sm_highlightImageList");
      s_images = CommanderImageList(COMMANDER_ART_PET_AI_MODES, Coord2u(128, 64), 6);
      s_highlight = CommanderHighlightList();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_images);
      HandleCloseSafe(s_highlight);
      // The null values let the assertions at the next class init hold.
      s_images = s_highlight = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (PetButton *b = CtlRecordCreate<PetButton>(hdr)) {
        // Unlike the panel's, this create value is the mode itself, stored in the pointer.
        uint32_t mode = (uint32_t)(uintptr_t)(param ? *(void **)param : nullptr);
        ASSERT_MSG(mode < CHAR_AI_MODES, "m_aiMode < CHAR_AI_MODES");
        *b = {hdr->frameId, mode < CHAR_AI_MODES ? mode : 0};
        // Needs the button's record filled in and the parent's record to exist, since it asks the
        // panel for the pet.
        Tooltip(b);
        if (b->mode == CHAR_AI_MODE_AGGRESSIVE)
          FrameRegisterMessage(hdr->frameId, UI_MSG_TARGET_CHANGED);
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  PetButton *b = CtlRecordGet<PetButton>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PetButton>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (param)
        Draw(b, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0)
        Press(b);
      return 1;
    // On a button this message means a press, with the same effect as the left mouse button; on
    // the panel the same number asks for the pet.
    case COMMANDER_MSG_SET_AGENT:
      Press(b);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      // Redraws as the mouse enters or leaves, since Draw decides on the highlight from the mouse
      // position.
      FrameContentInvalidate(hdr->frameId);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *m = (FrameMeasureRec *)param; m && m->desired)
        *m->desired = {32, 32};
      return 1;
    case UI_MSG_TARGET_CHANGED:
      ASSERT_MSG(b->mode == CHAR_AI_MODE_AGGRESSIVE, "m_aiMode == CHAR_AI_MODE_AGGRESSIVE");
      Refresh(b);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The agent commander: the panel of one hero with its AI-mode buttons and
// its target button.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmposse.h"
#include "yv/ui/game/gmskbar.h"
#include "yv/ui/game/gmskeffect.h"
#include "yv/ui/game/party/gmherocmd.h"
#include "yv/ui/game/party/gmherocmd_internal.h"

namespace {

enum : uint32_t {
  STYLE_BUTTON = 0x100,
  STYLE_DOLL = AGENT_DOLL_STYLE_BORDER,
  STYLE_EFFECTS = 0x4100,
  STYLE_UPKEEP = 0x6100,
  STYLE_SKILLS_MAP = 0x14100,
  STYLE_SKILLS_OUTPOST = 0x16100,
  STYLE_HEALTH = 0x90100,
  STYLE_ENERGY = 0xa0100,
  // Notification codes for the panel's parent: CREATED goes out at the end of PanelCreate, CLOSED
  // when the panel is asked to close.
  NOTIFY_CLOSED = 6,
  NOTIFY_CREATED = 7,
  TEXT_TITLE_HERO = 50497,
  TEXT_TITLE = 44155,
  // The mode buttons add their mode to this id, so mode 2 shows text 44158. The texts of the modes
  // must therefore stay consecutive.
  TEXT_MODE_FIRST = 44156,
  TEXT_DROP_BUNDLE = 57912,
  TEXT_ATTACK_HERO_TARGET = 56286,
  TEXT_ATTACK_TARGET = 56285,
  TEXT_NO_TARGET = 56287,
  TEXT_OUTPOST = 56288,
  MAP_GAME = 1,
  UI_MSG_HERO_CHANGED = 0x1000003a,  // {.., agent}
  UI_MSG_AGENT_VIEW_CREATED = 0x10000007,
  UI_MSG_TARGET_CHANGED = 0x10000020,
  // These four values are indices into s_targetImages, so their order has to follow the images in
  // the target art.
  TARGET_IMAGE_READY = 0,
  TARGET_IMAGE_HAS_TARGET = 1,
  TARGET_IMAGE_DISABLED = 2,
  TARGET_IMAGE_BUNDLE = 3,
};
constexpr float BUTTON_SIDE = 32;
constexpr float EFFECTS_MAX = 26;

// Each of these carries a record whose first word is an agent. A panel that shows this agent
// rewrites its title.
const uint32_t TITLE_MESSAGES[] = {0x10000014, 0x1000001d, 0x1000001e};
// The target button registers for these. AgentTargetButtonProc needs a branch for each one, and
// the record layouts differ, so a new entry also needs the right agent word there.
const uint32_t TARGET_MESSAGES[] = {UI_MSG_AGENT_VIEW_CREATED, UI_MSG_TARGET_CHANGED, 0x10000031,
                                    0x10000032, 0x1000003f};

const GmCommanderServices &Svc() {
  return GmCommanderSvc();
}

// The image lists belong to the two button classes, not to single buttons: class init creates
// them, class shutdown closes them, and each button of the class draws from the same handles.
HFrameImageList s_modeImages, s_modeHighlight;
HFrameImageList s_targetImages, s_targetHighlight;

// ---- Panel -------------------------------------------------------------------------

struct Panel {
  uint32_t m_frameId;
  // 0 until the first COMMANDER_MSG_SET_AGENT. The message handlers test for 0 first, so an empty
  // panel never matches a broadcast.
  uint32_t agent;
};

// The agent travels by value inside the pointer argument. A child that was not created is skipped.
void SendAgent(uint32_t frame, int32_t code, uint32_t msg, uint32_t agent) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameSendMessage(child, msg, (void *)(uintptr_t)agent, nullptr);
}

// Rebuilds the whole title from the services on each call, so it can be called again whenever the
// name, the profession or the roster position may have changed.
void Title(Panel *p) {
  const char16_t *profession = Svc().professionText(p->agent);
  const char16_t *name = Svc().agentName(p->agent);
  TextWordArray title;
  const CharCliHero *hero = Svc().activeHero(p->agent);
  if (hero) {
    const GmHeroCommander *commander = HeroCommanderFind(hero->hero);
    ASSERT_MSG(commander, "commander");
    // commandState counts from 0 and ~0u means no position. Position 3 is shown as 4, and a hero
    // without a position gets 0.
    uint32_t number = commander && commander->commandState != ~0u ? commander->commandState + 1 : 0;
    TextEncodeIdArgsInto(&title, TEXT_TITLE_HERO, 1u, number, TEXT_PARAM_CODED_FIRST,
                         profession ? profession : u"", TEXT_PARAM_CODED_FIRST + 1,
                         name ? name : u"", 0u);
  } else {
    // An agent that is not an active hero has no roster position, so its title uses a text without
    // the number.
    TextEncodeIdArgsInto(&title, TEXT_TITLE, TEXT_PARAM_CODED_FIRST, profession ? profession : u"",
                         TEXT_PARAM_CODED_FIRST + 1, name ? name : u"", 0u);
  }
  FrameSetTitle(p->m_frameId, title.Ptr());
}

// Builds the children while the panel has no agent yet; PanelSetAgent hands them one later. Their
// places come from PanelLayout, which looks them up by the child codes given here.
void PanelCreate(Panel *p) {
  uint32_t frame = p->m_frameId;
  // PanelSetAgent and PanelLayout address these buttons by the literal codes 0, 1 and 2, so the
  // codes made here must agree with them. The mode follows as a message because the buttons are
  // created without a parameter.
  for (uint32_t mode = 0; mode < CHAR_AI_MODES; ++mode)
    if (uint32_t button = FrameCreate(frame, STYLE_BUTTON, AGENT_CMD_CHILD_MODE_FIRST + (int32_t)mode,
                                      AgentAiModeButtonProc, nullptr, nullptr))
      FrameSendMessage(button, COMMANDER_MSG_SET_MODE, (void *)(uintptr_t)mode, nullptr);
  if (uint32_t doll = FrameCreate(frame, STYLE_DOLL, AGENT_CMD_CHILD_DOLL, GmAgentDollProc, nullptr,
                                  nullptr)) {
    GmDollRotation rotation = {0, 0, 14};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_ROTATION, &rotation, nullptr);
  }
  FrameCreate(frame, STYLE_EFFECTS, AGENT_CMD_CHILD_EFFECTS, GmEffectMonitorProc, nullptr, nullptr);
  // Any nonzero map kind picks the map style here, while the target button works only when the
  // kind equals MAP_GAME.
  FrameCreate(frame, Svc().mapKind() ? STYLE_SKILLS_MAP : STYLE_SKILLS_OUTPOST,
              AGENT_CMD_CHILD_SKILLS, GmSkillBarProc, nullptr, nullptr);
  // Both bars run the same procedure and differ only in style and child code. With a null service
  // neither exists, which SendAgent and PanelLayout tolerate.
  if (FrameProc status = Svc().statusBarProc) {
    FrameCreate(frame, STYLE_HEALTH, AGENT_CMD_CHILD_HEALTH, status, nullptr, nullptr);
    FrameCreate(frame, STYLE_ENERGY, AGENT_CMD_CHILD_ENERGY, status, nullptr, nullptr);
  }
  FrameCreate(frame, STYLE_BUTTON, AGENT_CMD_CHILD_TARGET, AgentTargetButtonProc, nullptr, nullptr);
  FrameCreate(frame, STYLE_UPKEEP, AGENT_CMD_CHILD_UPKEEP, GmEffectMonitorProc, nullptr, nullptr);
  for (uint32_t msg : TITLE_MESSAGES)
    FrameRegisterMessage(frame, msg);
  FrameRegisterMessage(frame, UI_MSG_AGENT_COMMANDER_OPEN_QUERY);
  FrameRegisterMessage(frame, UI_MSG_AGENT_COMMANDER_TITLE);
  // Sent last, so the parent hears of the panel only once the children exist and the messages are
  // registered.
  FrameNotifyParent(frame, NOTIFY_CREATED, nullptr, nullptr);
}

// Moves the panel to another agent: the title first, then the children, then a broadcast to the
// rest of the UI. Setting the same agent again does nothing, not even the broadcast.
void PanelSetAgent(Panel *p, uint32_t agent) {
  if (agent == p->agent)
    return;
  // Must be stored before Title runs, because Title reads the agent from the panel.
  p->agent = agent;
  uint32_t frame = p->m_frameId;
  Title(p);
  SendAgent(frame, AGENT_CMD_CHILD_EFFECTS, GM_EFFECT_MSG_SET_AGENT, agent);
  SendAgent(frame, AGENT_CMD_CHILD_SKILLS, SKILLBAR_MSG_SET_AGENT, agent);
  // These children take the commander's own message rather than the one of the effect or skill
  // bar. The plain 0, 1 and 2 are the mode buttons.
  const int32_t ORDER[] = {AGENT_CMD_CHILD_HEALTH, AGENT_CMD_CHILD_ENERGY, AGENT_CMD_CHILD_UPKEEP,
                           AGENT_CMD_CHILD_TARGET, 0, 1, 2};
  for (int32_t code : ORDER)
    SendAgent(frame, code, COMMANDER_MSG_SET_AGENT, agent);
  if (uint32_t doll = FrameGetChild(frame, AGENT_CMD_CHILD_DOLL)) {
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
    GmDollCamera camera = {3, 1};
    FrameSendMessage(doll, AGENT_DOLL_MSG_SET_CAMERA, &camera, nullptr);
  }
  // Listeners hear of the change only after the panel's own children have been given the new
  // agent.
  FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_AGENT, (void *)(uintptr_t)agent, nullptr);
}

// The value y is the top edge of the row, with y growing upwards. A row 20 high placed at -9
// starts at -29 and ends at -9.
void PlaceEffects(uint32_t effects, float iconMax, float y) {
  if (!effects)
    return;
  // The icon limit goes out before the measuring, so that the measured size can follow it.
  FrameSendMessage(effects, GM_EFFECT_MSG_SET_ICON_MAX, &iconMax, nullptr);
  FramePoint size = {0, 0};
  FrameMeasure(&size, effects, {0, 0});
  FrameSetRect(effects, {0, y - size.y}, size);
}

// Works by carving pieces off the rectangle m: the bottom row of target button and skill bar
// first, then the doll at the left, the mode buttons at the right, and the two bars in what is
// left. Each step depends on the m left by the one before, so the steps can't be reordered freely.
void PanelLayout(uint32_t frame, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsParams square = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                   FrameMarginsParams::INPUT_HEIGHT_FIXED,
                               BUTTON_SIDE, BUTTON_SIDE, 0, 0, 0, 0};
  // Both stay 0 when the child is missing, and the space it would have taken goes to the upper
  // part of the panel.
  float targetHeight = 0, skillsHeight = 0;
  if (uint32_t target = FrameGetChild(frame, AGENT_CMD_CHILD_TARGET)) {
    FrameMarginsPlace(target, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_LEFT | FRAME_MARGINS_BOTTOM,
                      &m, &square);
    // The height is read back from the placement, because the parameters also return the result.
    targetHeight = square.outHeight;
  }
  FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &m);
  if (uint32_t skills = FrameGetChild(frame, AGENT_CMD_CHILD_SKILLS)) {
    FrameMarginsParams params = {};
    FrameMarginsPlace(skills, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_BOTTOM, &m, &params);
    skillsHeight = params.outHeight;
  }
  // The taller child sets the height of the bottom row: a target button of 32 beside a skill bar
  // of 40 takes 40 off m.
  FrameMarginsShrink(std::max(targetHeight, skillsHeight), FRAME_MARGINS_BOTTOM, &m);
  FrameMarginsShrink(3, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_LEFT, &m);
  if (uint32_t doll = FrameGetChild(frame, AGENT_CMD_CHILD_DOLL)) {
    // The doll is a square as high as the space above the bottom row, so a taller panel also gives
    // it more width.
    float side = m.y1 - m.y0;
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 side, side, 0, 0, 0, 0};
    FrameMarginsPlace(doll, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                      &params);
  }
  FrameMarginsShrink(2, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_TOP, &m);
  // The buttons are 4 smaller than the remaining height: 53 gives 49. The lower bound keeps a very
  // low panel, say with 3 left, from producing a negative side.
  float side = std::max(m.y1 - m.y0 - 4, 0.0f);
  // Each button is placed at the right edge and takes its width off m, so going from 2 down to 0
  // leaves them in the order 0, 1, 2 from left to right.
  for (int32_t code : {2, 1, 0})
    if (uint32_t button = FrameGetChild(frame, code)) {
      FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                       FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                   side, side, 0, 0, 0, 0};
      FrameMarginsPlace(button, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER,
                        &m, &params);
    }
  FrameMarginsShrink(4, FRAME_MARGINS_LEFT, &m);
  FrameMarginsShrink(2, FRAME_MARGINS_RIGHT, &m);
  // Health gets the half that starts at m.y0 and energy the half that ends at m.y1. With 53 left,
  // each is 26.5 high.
  float half = (m.y1 - m.y0) / 2;
  if (uint32_t health = FrameGetChild(frame, AGENT_CMD_CHILD_HEALTH))
    FrameSetRect(health, {m.x0, m.y0}, {m.x1 - m.x0, half});
  if (uint32_t energy = FrameGetChild(frame, AGENT_CMD_CHILD_ENERGY))
    FrameSetRect(energy, {m.x0, m.y1 - half}, {m.x1 - m.x0, half});
  // The effect rows hang below the panel, the upkeep row first.
  uint32_t upkeep = FrameGetChild(frame, AGENT_CMD_CHILD_UPKEEP);
  // Upkeep icons are limited to 26 even beside a taller skill bar, while the effects row below may
  // use the full skill bar height.
  PlaceEffects(upkeep, std::min(skillsHeight, EFFECTS_MAX), -9);
  // Without an upkeep row the effects row moves up and starts here itself.
  float below = -9;
  if (upkeep) {
    FramePoint size = {0, 0};
    // Measured again only after PlaceEffects has sent the icon limit. An upkeep row 20 high puts
    // the next row at -9 - 23 = -32, which leaves a gap of 3.
    FrameMeasure(&size, upkeep, {0, 0});
    below -= size.y + 3;
  }
  PlaceEffects(FrameGetChild(frame, AGENT_CMD_CHILD_EFFECTS), skillsHeight, below);
}

// ---- Buttons -----------------------------------------------------------------------

struct Button {
  // The record of both button kinds. Only the mode button sets and reads the mode; for the target
  // button it stays 0.
  uint32_t m_frameId;
  uint32_t agent;
  uint32_t mode;
};

void Highlight(uint32_t frame, const FrameDrawRec *draw, const FrameRect &rect,
               HFrameImageList list) {
  // Drawn only when layer 0x20 is being redrawn and the mouse is over the button. Both button
  // procedures invalidate their content on FRAME_MSG_MOUSE_OVER so that this test runs again.
  if ((draw->dirtyLayers & 0x20) && FrameIsMouseOver(frame) && list)
    FrameContentAddImage(frame, rect, list, 0, 5, nullptr);
}

// The image keeps its size of 32 whatever the size of the button. In a client area from 0 to 48
// the centre is 24 and the square runs from 8 to 40.
FrameRect CentredSquare(const FrameDrawRec *draw) {
  float cx = (draw->clientRect.x0 + draw->clientRect.x1) / 2;
  float cy = (draw->clientRect.y0 + draw->clientRect.y1) / 2;
  return {cx - BUTTON_SIDE / 2, cy - BUTTON_SIDE / 2, cx + BUTTON_SIDE / 2, cy + BUTTON_SIDE / 2};
}

void ModeDraw(const Button *b, const FrameDrawRec *draw) {
  FrameRect rect = CentredSquare(draw);
  if ((draw->dirtyLayers & 1) && s_modeImages) {
    ASSERT_MSG(b->mode < CHAR_AI_MODES, "No valid case for switch variable 'm_aiMode'");
    const CharCliHero *hero = b->agent ? Svc().activeHero(b->agent) : nullptr;
    // The list holds two images per mode, the plain one and then the one for the hero's current
    // mode. Mode 2 uses image 4, or 5 while it is active. Without an active hero the plain image
    // is drawn.
    uint32_t image = 2 * b->mode + (hero && hero->aiMode == b->mode ? 1 : 0);
    FrameContentAddImage(b->m_frameId, rect, s_modeImages, image, 0, nullptr);
  }
  Highlight(b->m_frameId, draw, rect, s_modeHighlight);
}

// Tells whether a press would have something to do. TargetRefresh stores the answer in the frame's
// enabled state, which TargetDraw reads back.
bool TargetEnabled(const Button *b) {
  if (Svc().mapKind() != MAP_GAME)
    return false;
  const CharCliHero *hero = b->agent ? Svc().activeHero(b->agent) : nullptr;
  if (!hero)
    return false;
  // Neither case needs a current target: with a bundle the press drops it, and with a target set
  // the press clears it.
  if (Svc().bundle(b->agent) || hero->target)
    return true;
  uint32_t target = Svc().currentTarget();
  return target && Svc().agentExists(target) && HeroCommanderIsAttackable(target);
}

// Picks the text by the same precedence as TargetPress, a carried bundle before the hero's target,
// so that the tip names what a press would do.
void TargetTooltip(const Button *b) {
  const CharCliHero *hero = b->agent ? Svc().activeHero(b->agent) : nullptr;
  if (!hero) {
    FrameClearTooltip(b->m_frameId);
    return;
  }
  const char16_t *name = Svc().agentName(b->agent);
  name = name ? name : u"";
  TextWordArray text;
  uint32_t bundle = Svc().bundle(b->agent);
  // This may be 0. HeroCommanderIsAttackable rejects 0, so that case ends in the last branch with
  // the no-target text.
  uint32_t target = Svc().currentTarget();
  if (bundle) {
    const char16_t *item = Svc().itemName(bundle);
    TextEncodeIdArgsInto(&text, TEXT_DROP_BUNDLE, TEXT_PARAM_CODED_FIRST, name,
                         TEXT_PARAM_CODED_FIRST + 1, item ? item : u"", 0u);
  } else if (Svc().mapKind() != MAP_GAME) {
    TextEncodeIdInto(&text, TEXT_OUTPOST);
  } else if (hero->target) {
    const char16_t *other = Svc().agentName(hero->target);
    TextEncodeIdArgsInto(&text, TEXT_ATTACK_HERO_TARGET, TEXT_PARAM_CODED_FIRST, name,
                         TEXT_PARAM_CODED_FIRST + 1, other ? other : u"", 0u);
  } else if (HeroCommanderIsAttackable(target)) {
    const char16_t *other = Svc().agentName(target);
    TextEncodeIdArgsInto(&text, TEXT_ATTACK_TARGET, TEXT_PARAM_CODED_FIRST, name,
                         TEXT_PARAM_CODED_FIRST + 1, other ? other : u"", 0u);
  } else {
    TextEncodeIdArgsInto(&text, TEXT_NO_TARGET, TEXT_PARAM_CODED_FIRST, name, 0u);
  }
  CommanderSetTip(b->m_frameId, text.Ptr());
}

// Recomputes the enabled state, the tip and the image together. It has to run whenever the agent,
// its bundle, its target or the current target may have changed, since none of them is cached in
// the button.
void TargetRefresh(Button *b) {
  FrameEnable(b->m_frameId, TargetEnabled(b));
  TargetTooltip(b);
  FrameContentInvalidate(b->m_frameId);
}

void TargetDraw(const Button *b, const FrameDrawRec *draw) {
  FrameRect rect = CentredSquare(draw);
  if ((draw->dirtyLayers & 1) && s_targetImages) {
    uint32_t image = TARGET_IMAGE_DISABLED;
    // The enabled state dates from the last TargetRefresh, which grants it only to an active hero.
    // That is why a hero is expected here; the check in the choice below still covers a null one.
    if (FrameIsEnabled(b->m_frameId)) {
      const CharCliHero *hero = Svc().activeHero(b->agent);
      ASSERT_MSG(hero, "hero");
      // The bundle is tested first, as in TargetPress: a hero with both a bundle and a target
      // shows the bundle image.
      image = Svc().bundle(b->agent)   ? TARGET_IMAGE_BUNDLE
              : hero && hero->target ? TARGET_IMAGE_HAS_TARGET
                                     : TARGET_IMAGE_READY;
    }
    FrameContentAddImage(b->m_frameId, rect, s_targetImages, image, 0, nullptr);
  }
  Highlight(b->m_frameId, draw, rect, s_targetHighlight);
}

void TargetPress(Button *b) {
  if (!b->agent)
    return;
  if (Svc().bundle(b->agent)) {
    // The controlled agent drops its bundle through a call without an agent, any other agent
    // through the hero call.
    if (b->agent == Svc().controlledAgent())
      Svc().dropBundle();
    else
      Svc().heroDropBundle(b->agent);
  } else if (const CharCliHero *hero = Svc().activeHero(b->agent)) {
    // Works as a toggle. With no hero target and current target 57 it sends 57; once the hero has
    // a target, the next press sends 0 to clear it.
    Svc().heroSetTarget(b->agent, hero->target ? 0 : Svc().currentTarget());
  }
  FrameContentInvalidate(b->m_frameId);
}

// The agent word of a broadcast record: the first or the second.
uint32_t RecordAgent(const void *param, uint32_t word) {
  // A null record yields 0. Callers check that their own agent is not 0 before comparing, so a
  // null record never matches.
  return param ? ((const uint32_t *)param)[word] : 0;
}

}  // namespace

// The art size is that of the whole sheet, cut into images of 32 by 32. A sheet of 128 by 64 has
// room for 8, and the count may be lower, as with the 6 mode images. The caller owns the list and
// closes it with HandleCloseSafe.
HFrameImageList CommanderImageList(uint32_t fileId, Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(0, 7, 0, Coord2u(32, 32), art, path, count);
}

// Each call creates a separate list, so both button classes own one and close it on their own.
HFrameImageList CommanderHighlightList() {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(COMMANDER_ART_HIGHLIGHT, path);
  return FrameImageListCreateFromArt(21, 14, 0x100000, Coord2u(32, 32), Coord2u(32, 32), path, 1);
}

// Expects a terminated, non-null string. The tip's data size is in bytes and includes the
// terminator: 5 characters give 12 bytes.
void CommanderSetTip(uint32_t frame, const char16_t *coded) {
  uint32_t length = 0;
  while (coded[length])
    ++length;
  FrameSetTooltip(frame, 0, UiTipTextProc, (void *)coded, (length + 1) * sizeof(char16_t));
}

int32_t AgentCommanderFrameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    if (Panel *p = CtlRecordCreate<Panel>(hdr)) {
      *p = {frame, 0};
      // The record is filled before this call, because PanelCreate reads the frame id from it.
      PanelCreate(p);
    }
    return FrameDefProc(hdr, param, extra);
  }
  // Messages that arrive without a record, such as those before creation, get only the default
  // handling.
  Panel *p = CtlRecordGet<Panel>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Panel>(hdr);
      break;
    case FRAME_MSG_CLOSE_QUERY:
      // Listeners are told which agent's panel closes, then the parent is notified. The case
      // breaks instead of returning, so the default procedure still sees the query.
      FrameBroadcastMessage(UI_MSG_AGENT_COMMANDER_CLOSED, (void *)(uintptr_t)p->agent, nullptr);
      FrameNotifyParent(frame, NOTIFY_CLOSED, nullptr, nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        PanelLayout(frame, (const FrameLayoutRec *)param);
      return 1;
    case COMMANDER_MSG_SET_AGENT:
      PanelSetAgent(p, (uint32_t)(uintptr_t)param);
      return 1;
    // Here the parameter is the agent itself, not a record. HeroCommanderRelease sends this after
    // it has renumbered the heroes.
    case UI_MSG_AGENT_COMMANDER_TITLE:
      if (p->agent && (uint32_t)(uintptr_t)param == p->agent)
        Title(p);
      return 1;
    case UI_MSG_AGENT_COMMANDER_OPEN_QUERY:
      // Only true is ever written, and only by the panel that shows the agent. The asker has to
      // set the flag to false beforehand.
      if (extra && p->agent && (uint32_t)(uintptr_t)param == p->agent)
        *(bool *)extra = true;
      return 1;
    default:
      for (uint32_t msg : TITLE_MESSAGES)
        if (hdr->msgId == msg) {
          if (p->agent && RecordAgent(param, 0) == p->agent)
            Title(p);
          return 1;
        }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AgentAiModeButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      // Class init may run again only after a shutdown, otherwise the old handles would be
      // overwritten without being closed.
      ASSERT_MSG(!s_modeImages, "!sm_buttonImageList");
      ASSERT_MSG(!s_modeHighlight, "!sm_highlightImageList");
      s_modeImages = CommanderImageList(COMMANDER_ART_AI_MODES, Coord2u(128, 64), 6);
      s_modeHighlight = CommanderHighlightList();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_modeImages);
      HandleCloseSafe(s_modeHighlight);
      // The null lets the drawing code skip the images and the next class init pass its asserts.
      s_modeImages = s_modeHighlight = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (Button *b = CtlRecordCreate<Button>(hdr)) {
        *b = {hdr->frameId, 0, 0};
        // The mode starts at 0, so this is the matching tip until COMMANDER_MSG_SET_MODE brings
        // the real one.
        CommanderSetTip(hdr->frameId, TextEncodeId(TEXT_MODE_FIRST));
        FrameRegisterMessage(hdr->frameId, UI_MSG_HERO_CHANGED);
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Button *b = CtlRecordGet<Button>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Button>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (param)
        ModeDraw(b, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // The press only asks for the mode through the service. The button does not redraw here;
      // that happens when UI_MSG_HERO_CHANGED arrives for the agent.
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0 && b->agent &&
                                                  Svc().activeHero(b->agent))
        Svc().setAiMode(b->agent, b->mode);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(hdr->frameId);
      break;
    case COMMANDER_MSG_SET_AGENT:
      b->agent = (uint32_t)(uintptr_t)param;
      FrameContentInvalidate(hdr->frameId);
      return 1;
    case COMMANDER_MSG_SET_MODE: {
      uint32_t mode = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(mode < CHAR_AI_MODES, "aiMode < CHAR_AI_MODES");
      // After the assert an invalid mode falls back to 0, which keeps the image index in ModeDraw
      // inside the list.
      b->mode = mode < CHAR_AI_MODES ? mode : 0;
      CommanderSetTip(hdr->frameId, TextEncodeId(TEXT_MODE_FIRST + b->mode));
      FrameContentInvalidate(hdr->frameId);
      return 1;
    }
    case UI_MSG_HERO_CHANGED:
      // In this record the agent is the second word.
      if (b->agent && RecordAgent(param, 1) == b->agent)
        FrameContentInvalidate(hdr->frameId);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t AgentTargetButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_targetImages, "!sm_buttonImageList");
      ASSERT_MSG(!s_targetHighlight, "!sm_highlightImageList");
      // The four images match the TARGET_IMAGE values.
      s_targetImages = CommanderImageList(COMMANDER_ART_TARGET, Coord2u(128, 32), 4);
      s_targetHighlight = CommanderHighlightList();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_targetImages);
      HandleCloseSafe(s_targetHighlight);
      s_targetImages = s_targetHighlight = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (Button *b = CtlRecordCreate<Button>(hdr)) {
        *b = {hdr->frameId, 0, 0};
        // With agent 0 this leaves the button disabled and without a tip until
        // COMMANDER_MSG_SET_AGENT arrives.
        TargetRefresh(b);
        for (uint32_t msg : TARGET_MESSAGES)
          FrameRegisterMessage(hdr->frameId, msg);
      }
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Button *b = CtlRecordGet<Button>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Button>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (param)
        TargetDraw(b, (const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      if (auto *m = (const FrameMouseMsg *)param; m && m->button == 0)
        TargetPress(b);
      return 1;
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(hdr->frameId);
      break;
    case COMMANDER_MSG_SET_AGENT:
      b->agent = (uint32_t)(uintptr_t)param;
      TargetRefresh(b);
      return 1;
    case UI_MSG_TARGET_CHANGED:
      // The parameter isn't needed, because the refresh asks the service for the current target
      // again.
      TargetRefresh(b);
      return 1;
    case UI_MSG_AGENT_VIEW_CREATED: {
      const CharCliHero *hero = b->agent ? Svc().activeHero(b->agent) : nullptr;
      // When the agent the hero is attacking gets its view, only the tip is rebuilt, since it
      // contains that agent's name. The image depends only on whether a target is set.
      if (hero && hero->target && hero->target == (uint32_t)(uintptr_t)param)
        TargetTooltip(b);
      return 1;
    }
    default:
      if (hdr->msgId == 0x10000031 || hdr->msgId == 0x10000032 || hdr->msgId == 0x1000003f) {
        // 0x1000003f carries the agent in the second word of its record, the other two in the
        // first.
        uint32_t word = hdr->msgId == 0x1000003f ? 1 : 0;
        if (b->agent && RecordAgent(param, word) == b->agent)
          TargetRefresh(b);
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

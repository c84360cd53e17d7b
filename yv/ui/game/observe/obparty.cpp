/*
 * Shows one team's roster under a row of team buttons, using three nested frame procs: the panel
 * holds a switch and a view, and the switch holds the buttons. A click travels up: the button's
 * notice makes the switch change its current team and notify the panel, which replaces the roster
 * and notifies its own parent. A team set by message travels down: the panel sets the switch,
 * reads its current team back and shows that one. The picture lists are shared by the buttons and
 * live from class init to class shutdown.
 */
#include "yv/ui/game/observe/obparty.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtip.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/observe/obcontext.h"
#include "yv/ui/game/party/ptutil.h"

namespace {

enum : uint32_t {
  SWITCH_STYLE = 0x300,
  VIEW_STYLE = 0x20300,
  ROSTER_STYLE = 0x300,
  TEAM_BUTTON_STYLE = 0x850000,
  MENU_BUTTON_STYLE = 0x1000000,
  VIEW_MSG_CHANGED = 71,
  BUTTON_ART = 158269,
  HIGHLIGHT_ART = 152636,
  TEXTURE_FLAGS = 80,
  SOLID_COLOR = 0xFFFF0000,
  NO_COLOR_TINT = 7,
  MATERIAL_OP = 7,
  // Index of the emblem among the cape's values.
  CAPE_WORD_EMBLEM = 5,
  EMBLEM_LEVELS_DROPPED = 2,
  EMBLEM_UNPACK_MODE = 1,
  // The image numbers are positions in the six-picture button list: 0 to 3 for team buttons, 4 and
  // 5 for the menu button.
  IMAGE_MENU = 4,
  IMAGE_MENU_PUSHED = 5,
  IMAGE_NORMAL = 0,
  IMAGE_CHECKED = 1,
  IMAGE_PUSHED = 2,
  IMAGE_HOT = 3,
  HIGHLIGHT_LAYER = 8,
  TEXT_MENU_TIP = 1234,
};

constexpr float CELL = 24;
// Used twice: between the switch and the roster, and in front of the menu button, where team
// buttons stand only 1 apart.
constexpr float SWITCH_GAP = 8;

// Null outside the span from class init to class shutdown, or when the art could not be made;
// drawing tests for that.
HFrameImageList s_btnImageList;
HFrameImageList s_highlightImageList;

// Owns its material, which is closed when replaced and on destroy. The menu button is never sent a
// team, so its material stays null.
struct ObserveButton {
  HGrMaterial material = nullptr;
};

struct ObservePanel {
  uint32_t team = 0;  // the roster's create parameter outlives its create call
};

// A current team of 0 means none. The button of team n has child code n + 1.
struct ObserveSwitch {
  uint32_t current = 0;
};

uint32_t Child(uint32_t frame, uint32_t code) {
  return FrameGetChild(frame, (int32_t)code);
}

// ---- Panel -----------------------------------------------------------------

void ShowTeam(uint32_t frame, ObservePanel *panel, uint32_t team) {
  ASSERT_MSG(team, "partyId");
  if (!team)
    return;
  // The old view goes first because the new one takes the same child code.
  if (uint32_t view = Child(frame, OB_PANEL_CHILD_VIEW))
    FrameDestroy(view);
  // Set before the view is created: the page carries a pointer to this field, and the roster finds
  // its team through it.
  panel->team = team;
  CtlViewPage page = {ROSTER_STYLE, ObSvc().rosterProc, &panel->team};
  FrameCreate(frame, VIEW_STYLE, OB_PANEL_CHILD_VIEW, UiCtlViewProc, &page, nullptr);
  // Sent last, so a parent that reacts at once, for example by asking for the roster's height,
  // finds the new view in place.
  FrameNotifyParent(frame, OB_PANEL_NOTIFY_TEAM, (void *)(uintptr_t)team, nullptr);
}

// Asks the switch by message, which keeps the current team in one place. The result is 0 without a
// switch or when no team is current.
uint32_t SwitchCurrent(uint32_t frame) {
  uint32_t team = 0;
  if (uint32_t sw = Child(frame, OB_PANEL_CHILD_SWITCH))
    FrameSendMessage(sw, OB_SWITCH_MSG_CURRENT, nullptr, &team);
  return team;
}

// The team buttons along the top, the roster below them.
void PanelLayout(uint32_t frame, const FrameLayoutRec &rec) {
  // The remaining space: the switch takes its height off the top, the gap takes 8 more, and the
  // roster fills what is left. The order of the calls is therefore the order on screen.
  FrameRect r = {0, 0, rec.clientWidth, rec.clientHeight};
  if (uint32_t sw = Child(frame, OB_PANEL_CHILD_SWITCH)) {
    FrameMarginsPlace(sw, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT, &r, nullptr);
    FrameMarginsShrink(SWITCH_GAP, FRAME_MARGINS_TOP, &r);
  }
  if (uint32_t view = Child(frame, OB_PANEL_CHILD_VIEW))
    FrameMarginsPlace(view, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
}

// Mirrors PanelLayout and must change with it, or the panel asks for a size that does not fit its
// contents. The difference is the roster, which counts here with its own height instead of filling
// the rest.
void PanelMeasure(uint32_t frame, FrameMeasureRec *rec) {
  FrameRect r = {0, 0, rec->availWidth, std::max(0.0f, rec->availHeight)};
  FramePoint used = {0, 0};
  if (uint32_t sw = Child(frame, OB_PANEL_CHILD_SWITCH)) {
    FrameMarginsMeasure(sw, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT, &r, &used,
                        nullptr);
    FrameMarginsReserve(SWITCH_GAP, FRAME_MARGINS_TOP, &r, &used);
  }
  if (uint32_t view = Child(frame, OB_PANEL_CHILD_VIEW))
    FrameMarginsMeasure(view, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, &r,
                        &used, nullptr);
  *rec->desired = used;
}

// Team and menu notices come from the switch, size notices from the view. A team notice is not
// forwarded directly: ShowTeam sends its own once the roster has been replaced.
void PanelChildNotify(uint32_t frame, ObservePanel *panel, const FrameNotifyRec &rec) {
  if (rec.childCode == (int32_t)OB_PANEL_CHILD_SWITCH) {
    if (rec.notifyId == OB_PANEL_NOTIFY_TEAM)
      ShowTeam(frame, panel, (uint32_t)(uintptr_t)rec.a);
    else if (rec.notifyId == OB_PANEL_NOTIFY_MENU)
      FrameNotifyParent(frame, OB_PANEL_NOTIFY_MENU, rec.a, nullptr);
  } else if (rec.childCode == (int32_t)OB_PANEL_CHILD_VIEW && rec.notifyId == CTL_VIEW_NOTIFY_PAGE_SIZE) {
    uint32_t changed = 0;
    // Only a change that the view confirms is passed up. If the view does not answer, changed
    // stays 0 and the parent is not asked to fit.
    FrameSendMessage(rec.childId, VIEW_MSG_CHANGED, nullptr, &changed);
    if (changed)
      FrameNotifyParent(frame, OB_PANEL_NOTIFY_FIT, nullptr, nullptr);
  }
}

// ---- Switch ----------------------------------------------------------------

// The checked button draws larger and with another frame image: both
// buttons draw again.
void SetCurrent(uint32_t frame, ObserveSwitch *sw, uint32_t team) {
  // With no current team there is no old button to release, as on the first call while the switch
  // is being created.
  if (uint32_t old = sw->current ? Child(frame, sw->current + 1) : 0) {
    CtlBtnSetChecked(old, false);
    FrameReorder(old, 0, 0);
    FrameContentInvalidate(old);
  }
  // Changed between the two check calls on purpose. A checked notice raised by either call then
  // names the team that is current at that moment, and SwitchChildNotify ignores it instead of
  // starting another switch.
  sw->current = team;
  // A team without a button still becomes current; there is just nothing to check or redraw.
  if (uint32_t button = Child(frame, team + 1)) {
    CtlBtnSetChecked(button, true);
    FrameReorder(button, 1, 0);
    FrameContentInvalidate(button);
  }
}

// A fixed tip above the button; a team the server sent without a name has
// none.
void SetTip(uint32_t button, const char16_t *coded) {
  // The button may be 0, since SwitchCreate hands over the menu button's creation result untested.
  if (!button || !coded)
    return;
  // The size is in bytes and includes the closing zero: a text of 4 characters takes 10.
  FrameSetTooltip(button, 0, UiTipTextProc, (void *)coded,
                  (uint32_t)((StrLen(coded) + 1) * sizeof(char16_t)));
  FrameSetTooltipPlacement(button, FRAME_TIP_TOP, FRAME_TIP_BOTTOM, {0, 0});
}

// Makes one button per team in the order of the tokens, then the menu button. It sends no team
// notice for its first team; the panel asks for it after creating the switch.
void SwitchCreate(uint32_t frame, ObserveSwitch *sw) {
  const ObServices &svc = ObSvc();
  TArray<uint32_t> tokens;
  svc.enumTeams(&tokens);
  bool first = true;
  for (uint32_t i = 0; i < tokens.Count(); ++i) {
    uint32_t team = svc.findTeam(tokens[i], 0);
    if (!team) {
      svc.log("a team of the game has no id");
      continue;
    }
    // The shift by one keeps code 0 free for the menu button: team 1 gets code 2.
    uint32_t button = FrameCreate(frame, TEAM_BUTTON_STYLE, (int32_t)(team + 1),
                                  ObPartyButtonProc, nullptr, nullptr);
    if (!button)
      continue;
    // The button draws no coloured square until this message has told it its team.
    FrameSendMessage(button, OB_BUTTON_MSG_TEAM, (void *)(uintptr_t)team, nullptr);
    SetTip(button, PtUtilGetTeamTitle(team));
    if (first)
      SetCurrent(frame, sw, team);
    // Cleared only after a button was made, so a token without a team or a failed creation does
    // not use up the first place.
    first = false;
  }
  // Created after the teams, so that it follows them in the rows.
  SetTip(FrameCreate(frame, MENU_BUTTON_STYLE, OB_SWITCH_CHILD_MENU, ObPartyButtonProc, nullptr, nullptr),
         TextEncodeId(TEXT_MENU_TIP));
}

uint32_t NextChild(uint32_t frame, uint32_t child) {
  return FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child);
}

// Lays the buttons out in rows from the bottom up; with place false it only
// measures. Returns the size the rows take.
FramePoint SwitchRows(uint32_t frame, float width, float height, bool place) {
  // With y upward, the first row is at the top of the given height and each further one 25 lower:
  // for a height of 49 the rows start at 25 and 0.
  float x = 0, y = height - CELL, widest = 0;
  uint32_t rows = 1;
  for (uint32_t c = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); c; c = NextChild(frame, c)) {
    if (place)
      FrameSetRect(c, {x, y}, {CELL, CELL});
    x += CELL;
    // Taken before the spacing is added, so a gap after the last button in a row does not count as
    // width.
    widest = std::max(widest, x);
    uint32_t next = NextChild(frame, c);
    x += next && FrameGetCode(next) == (int32_t)OB_SWITCH_CHILD_MENU ? SWITCH_GAP : 1;
    // Tests whether the next button still fits; without a next one no empty row is opened. For
    // width 80 and three teams, the buttons end at 74, the menu button would start at 82, past 56,
    // and goes to x 0 of a second row. The size is then 74 by 49.
    if (next && x > width - CELL) {
      x = 0;
      y -= CELL + 1;
      ++rows;
    }
  }
  // One row is 24 high and each further one adds 25. With no children the result is still one row
  // high and 0 wide.
  return {widest, CELL + (CELL + 1) * (float)(rows - 1)};
}

void SwitchChildNotify(uint32_t frame, ObserveSwitch *sw, const FrameNotifyRec &rec) {
  if (rec.childCode == (int32_t)OB_SWITCH_CHILD_MENU) {
    if (rec.notifyId != CTL_BTN_NOTIFY_CLICK)
      return;
    FramePoint pos, size, corner;
    FrameGetPlacement(rec.childId, &pos, &size, nullptr, nullptr);
    // The position is already in the switch's coordinates, but the far corner is given in the
    // button's own and has to be converted.
    FrameConvertPoint(&corner, rec.childId, {size.x, size.y}, frame);
    // Lives only for the length of the notification; a receiver that needs it later must copy it.
    ObSwitchMenuRec menu = {pos.x, pos.y, corner.x, corner.y, sw->current};
    FrameNotifyParent(frame, OB_PANEL_NOTIFY_MENU, &menu, nullptr);
  } else if (rec.notifyId == CTL_BTN_NOTIFY_CHECKED) {
    uint32_t team = (uint32_t)(rec.childCode - 1);
    // Stops the notices that SetCurrent itself may raise, and a click on the team already shown.
    if (team == sw->current)
      return;
    SetCurrent(frame, sw, team);
    FrameNotifyParent(frame, OB_PANEL_NOTIFY_TEAM, (void *)(uintptr_t)team, nullptr);
  }
}

// ---- Team buttons ------------------------------------------------------------

HFrameImageList ArtList(uint32_t format, uint32_t texOp, uint32_t layerFlags, uint32_t fileId,
                        Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  // The picture is cut into cells of 32 by 32: one of 128 by 64 has room for eight, of which count
  // are used.
  return FrameImageListCreateFromArt(format, texOp, layerFlags, Coord2u(32, 32), art, path, count);
}

void CloseList(HFrameImageList *list) {
  // The handle is cleared after closing, because class init expects null and drawing takes a
  // non-null list as usable.
  HandleCloseSafe(*list);
  *list = nullptr;
}

// The emblem's picture without its two largest levels: the button is
// small.
HGrTexture LoadEmblem(uint32_t emblem) {
  uint32_t fileId = ConstGuildGetEmblemFile(emblem);
  if (!fileId)
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  HGrTexture texture = GrTextureLoad(path, TEXTURE_FLAGS);
  if (!texture)
    return nullptr;
  // Each level halves the side, so a picture 128 wide is left with 32 as its largest.
  for (uint32_t i = 0; i < EMBLEM_LEVELS_DROPPED; ++i)
    GrTextureRemoveLevel(texture, false);
  GrTextureUnpack(texture, EMBLEM_UNPACK_MODE);
  return texture;
}

// A square in the team's colour, with its guild's emblem over it when the
// team shows a cape: the square darker, the emblem brighter.
void BuildMaterial(uint32_t frame, ObserveButton *button, uint32_t team) {
  uint32_t color = ObSvc().teamColor(team);
  const MissionCliTeamCape *cape = ObSvc().teamCape(team);
  HGrTexture emblem = cape ? LoadEmblem(cape->values[CAPE_WORD_EMBLEM]) : nullptr;
  HGrTexture solid = GrBuildSolidTextureEx(SOLID_COLOR, TEXTURE_FLAGS);
  HGrMaterial material = nullptr;
  if (solid) {
    // Colour 0 means the team has none and takes the tint of entry 7 instead.
    if (const float *tint = ConstColorGetTeamTint(color ? color : (uint32_t)NO_COLOR_TINT)) {
      // Only the first tint value differs between the layers: from 0.1, the square gets -0.2 and
      // the emblem 0.7.
      GrTextureAdjustColor(solid, tint[0] - 0.3f, tint[1], tint[2], tint[3], tint[4]);
      if (emblem)
        GrTextureAdjustColor(emblem, tint[0] + 0.6f, tint[1], tint[2], tint[3], tint[4]);
    }
    const HGrTexture layers[2] = {solid, emblem};
    const uint32_t ops[2] = {MATERIAL_OP, MATERIAL_OP}, flags[2] = {0, 0};
    // Without an emblem the count is 1, which leaves the null second entry out.
    material = GrMaterialCreate(emblem ? 2 : 1, layers, ops, flags, nullptr, nullptr, 0, 0);
  }
  // Reached on every path, so both textures are released whether or not a material was made.
  HandleCloseSafe(solid);
  HandleCloseSafe(emblem);
  HandleCloseSafe(button->material);
  // Null if the square or the material failed; ButtonDraw then leaves the square out.
  button->material = material;
  FrameContentInvalidate(frame);
}

bool IsMenu(uint32_t frame) {
  return FrameGetCode(frame) == (int32_t)OB_SWITCH_CHILD_MENU;
}

// The frame image of a team button in its state.
uint32_t FrameImage(uint32_t frame, bool checked, bool pushed, bool hot) {
  // Checked wins over pushed and hot, so the chosen team looks the same under the mouse.
  if (checked)
    return IMAGE_CHECKED;
  // A button that clicks on press has no separate pushed picture.
  if (FrameTestStyles(frame, CTL_BTN_STYLE_CLICK_ON_PRESS))
    return hot ? IMAGE_HOT : IMAGE_NORMAL;
  if (pushed)
    return IMAGE_PUSHED;
  return hot ? IMAGE_HOT : IMAGE_NORMAL;
}

void ButtonDraw(uint32_t frame, const ObserveButton &button, FrameDrawRec draw) {
  bool checked = CtlBtnIsChecked(frame), pushed = CtlBtnIsPushed(frame);
  bool hot = FrameIsMouseOver(frame);
  if (checked) {
    // Grows the local copy of the record by 4 on each side: a frame from 0 to 24 is drawn from -4
    // to 28. The layout is untouched.
    for (FrameRect *r : {&draw.clientRect, &draw.frameRect}) {
      r->x0 -= 4;
      r->y0 -= 4;
      r->x1 += 4;
      r->y1 += 4;
    }
  }
  if (IsMenu(frame)) {
    // Bit n of the dirty mask stands for layer n: 1 is layer 0, 2 is layer 1 and 0x100 is layer 8,
    // the highlight. The layer passed to each add call has to match its bit.
    if ((draw.dirtyLayers & 1) && s_btnImageList)
      FrameContentAddImage(frame, draw.frameRect, s_btnImageList,
                           pushed ? IMAGE_MENU_PUSHED : IMAGE_MENU, 0, nullptr);
  } else {
    if ((draw.dirtyLayers & 1) && button.material)
      FrameContentAddMaterial(frame, draw.clientRect, button.material, {1, -1}, {0, 1}, 0, nullptr);
    if ((draw.dirtyLayers & 2) && s_btnImageList)
      FrameContentAddImage(frame, draw.frameRect, s_btnImageList,
                           FrameImage(frame, checked, pushed, hot), 1, nullptr);
  }
  if ((draw.dirtyLayers & 0x100) && hot && s_highlightImageList)
    FrameContentAddImage(frame, draw.clientRect, s_highlightImageList, 0, HIGHLIGHT_LAYER, nullptr);
}

}  // namespace

int32_t ObPartyPanelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (ObservePanel *panel = CtlRecordCreate<ObservePanel>(hdr)) {
        FrameCreate(frame, SWITCH_STYLE, OB_PANEL_CHILD_SWITCH, ObPartySwitchProc, nullptr, nullptr);
        // The switch has filled itself by the time FrameCreate returns, so its first team can be
        // read here. With no teams the panel has no view.
        if (uint32_t team = SwitchCurrent(frame))
          ShowTeam(frame, panel, team);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ObservePanel>(hdr);
      break;
    case OB_PANEL_MSG_HEIGHT: {
      float height = 0;
      if (uint32_t view = Child(frame, OB_PANEL_CHILD_VIEW)) {
        FramePoint size;
        // Measured with no space offered, to get the roster's own height; without a view the
        // answer is 0.
        FrameMeasure(&size, view, {0, 0});
        height = size.y;
      }
      if (extra)
        *(float *)extra = height;
      return 1;
    }
    case OB_PANEL_MSG_TEAM: {
      ObservePanel *panel = CtlRecordGet<ObservePanel>(hdr);
      uint32_t sw = Child(frame, OB_PANEL_CHILD_SWITCH);
      if (!panel || !sw)
        return 0;
      FrameSendMessage(sw, OB_SWITCH_MSG_SET, param, nullptr);
      // Reads the team back from the switch instead of using the parameter. The roster is rebuilt
      // even if the team is the same, and stays as it was if the result is 0.
      if (uint32_t team = SwitchCurrent(frame))
        ShowTeam(frame, panel, team);
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY:
      if (ObservePanel *panel = CtlRecordGet<ObservePanel>(hdr); panel && param)
        PanelChildNotify(frame, panel, *(const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        PanelLayout(frame, *(const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (param) {
        PanelMeasure(frame, (FrameMeasureRec *)param);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ObPartySwitchProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      if (ObserveSwitch *sw = CtlRecordCreate<ObserveSwitch>(hdr))
        SwitchCreate(frame, sw);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ObserveSwitch>(hdr);
      break;
    case OB_SWITCH_MSG_CURRENT: {
      ObserveSwitch *sw = CtlRecordGet<ObserveSwitch>(hdr);
      ASSERT_MSG(extra, "partyId");
      if (extra)
        *(uint32_t *)extra = sw ? sw->current : 0;
      return 1;
    }
    case OB_SWITCH_MSG_SET:
      // Sends no notice upward: the sender, here the panel, continues by itself.
      if (ObserveSwitch *sw = CtlRecordGet<ObserveSwitch>(hdr))
        SetCurrent(frame, sw, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (ObserveSwitch *sw = CtlRecordGet<ObserveSwitch>(hdr); sw && param)
        SwitchChildNotify(frame, sw, *(const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      if (param) {
        auto *rec = (const FrameLayoutRec *)param;
        SwitchRows(frame, rec->clientWidth, rec->clientHeight, true);
      }
      break;
    case FRAME_MSG_MEASURE:
      if (param) {
        // An available width of 0 means no limit, and 1e6 keeps the buttons in one row. The height
        // of 0 only shifts positions, which measuring does not use.
        auto *rec = (FrameMeasureRec *)param;
        *rec->desired = SwitchRows(frame, rec->availWidth > 0 ? rec->availWidth : 1e6f, 0, false);
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t ObPartyButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Ends here with 0 and is not passed on to FrameDefProc.
    case 1:
      return 0;
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_btnImageList, "!s_btnImageList");
      ASSERT_MSG(!s_highlightImageList, "!s_highlightImageList");
      // Tested again after the assert, so that an existing list is kept and not overwritten.
      if (!s_btnImageList)
        s_btnImageList = ArtList(2, 7, 18, BUTTON_ART, Coord2u(128, 64), 6);
      if (!s_highlightImageList)
        s_highlightImageList = ArtList(21, 14, 0x100000, HIGHLIGHT_ART, Coord2u(32, 32), 1);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseList(&s_btnImageList);
      CloseList(&s_highlightImageList);
      return 1;
    case FRAME_MSG_CREATE:
      CtlRecordCreate<ObserveButton>(hdr);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<ObserveButton>(hdr, [](ObserveButton *b) { HandleCloseSafe(b->material); });
      break;
    case OB_BUTTON_MSG_TEAM:
      FrameSetUserData(hdr->frameId, (uint32_t)(uintptr_t)param);
      if (ObserveButton *b = CtlRecordGet<ObserveButton>(hdr))
        BuildMaterial(hdr->frameId, b, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_DRAW:
      if (ObserveButton *b = CtlRecordGet<ObserveButton>(hdr); b && param)
        ButtonDraw(hdr->frameId, *b, *(const FrameDrawRec *)param);
      break;
    case FRAME_MSG_MOUSE_OVER:
      // The frame image and the highlight follow the mouse.
      FrameContentInvalidate(hdr->frameId);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra && !IsMenu(hdr->frameId)) {
        // Both sets add up to 4 each way, so a pushed or checked button keeps its inner size and
        // its square only moves down by 1. The menu button keeps the insets of its base class.
        bool down = CtlBtnIsPushed(hdr->frameId) || CtlBtnIsChecked(hdr->frameId);
        *(FrameRect *)extra = down ? FrameRect{2, 1, 2, 3} : FrameRect{2, 2, 2, 2};
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (param) {
        auto *rec = (FrameMeasureRec *)param;
        rec->desired->x = 32;
        rec->desired->y = 32;
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

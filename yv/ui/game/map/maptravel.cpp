// The travel panel: where the player goes from the world map.
#include "yv/ui/game/map/maptravel.h"

#include <iterator>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmodel.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grfvf.h"
#include "engine/gr/grgeo.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grmodel.h"
#include "engine/gr/grtrans.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictldistrict.h"
#include "yv/ui/controls/uimapthumb.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptravel_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uitabard.h"
#include "yv/ui/uiwindow.h"

namespace {

// Runs the panel that shows one mission of the map table and lets the player pick where to travel.
// OnCreate builds the child controls, chooses one of three forms and sets the first destination;
// Refresh then fills the controls from that destination. Choosing a port replaces the destination
// and refreshes, while choosing a district changes only its territory, language and district. The
// panel does not travel itself: it notifies its parent, which can fetch the destination by
// message. Table and guild data come through replaceable services, and a callout drawn behind the
// contents ties the panel to a point on the map.
enum : uint32_t {
  WORD_WORLD = 1,
  WORD_TYPE = 3,
  WORD_FLAGS = 4,
  WORD_HALL_COST = 10,
  WORD_SUCCESSOR = 15,
  WORD_NAME = 29,
  WORD_DESCRIPTION = 30,
  FLAG_HUB = 0x10000,
  FLAG_REPLACED = 0x8000000,
  TYPE_GUILD_HALL = 4,
  CLASS_FLAGS = 0x28,
  TEXT_CANCEL = 24,
  TEXT_TRAVEL = 687,
  TEXT_PORTS = 697,
  TEXT_HELD_BY = 692,
  TEXT_GUILD_NAME_TAG = 510,
  TEXT_LINE_BREAK = 2,
  TEXT_FACTION_NUMBER = 694,
  TEXT_UNHELD = 693,
  TEXT_PARAGRAPH = 7,
  TEXT_BLANK = 3,
  TEXT_STYLE = 8,
  CANCEL_STYLE = 0x222000,
  TRAVEL_STYLE = 0x224000,
  DISTRICT_STYLE = 4096,
  GAP_STYLE = 0x4000,
  CONTAINER_STYLE = 0x20000,
  PORT_LIST_STYLE = 0x18000,
  PORT_ENTRY_STYLE = 0x4000,
  THUMB_STYLE = 4096,
  PORTS_TITLE_STYLE = 0x80000,
  TITLE_STYLE = 0xa4000,
  BORDER_CLASS_FLAG = 1,
  CALLOUT_COLOR = 0x60000000,
  CALLOUT_MATERIAL_FLAGS = 992,
  CALLOUT_TEX_OP = 7,
  TABARD_ART = 296110,  // the tabard box's frame, 32 x 32, cut in thirds
  CHILD_INNER = 0,      // the list or text inside a container
};

const MapTravelServices DEFAULTS = {ConstMissionGetClientData, MapGetPortList,
                                    GuildCliFindMissionOwner, UiGetPreferredDistrict};
// The pointer last handed in is kept only so that it can be returned to the next caller. The panel
// calls through s_svc, a copy whose members are filled from the defaults where the caller left
// null.
const MapTravelServices *s_given = &DEFAULTS;
MapTravelServices s_svc = DEFAULTS;

// There is no range check here, so callers must first make sure that mission is below MISSIONS.
const uint32_t *Words(uint32_t mission) {
  return s_svc.missionData(mission)->words;
}

// ---- Small parts -------------------------------------------------------------------

// The thumbnail's border: a thin frame round its rectangle.
int32_t ThumbBorderProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_DRAW)
    if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1))
      FrameContentAddOutline(hdr->frameId, draw->clientRect, 0xffa08c64, ~0u, 0, nullptr);
  return FrameDefProc(hdr, param, extra);
}

// A container: its one child fills it and its notifications pass on.
int32_t ContainerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t child = FrameGetChild(hdr->frameId, 0))
          FrameSetRectAnchored(child, {0, 0}, {layout->clientWidth, layout->clientHeight},
                               FRAME_ANCHOR_LEFT | FRAME_ANCHOR_BOTTOM | FRAME_ANCHOR_RIGHT |
                                   FRAME_ANCHOR_TOP);
      break;
    // The notification is sent on from the container's own frame, so the panel sees the
    // container's child code, such as MAP_TRAVEL_CHILD_PORTS, and not the inner code 0. Ids below
    // FRAME_NOTIFY_EX stay with the default handling.
    case FRAME_MSG_CHILD_NOTIFY:
      if (auto *n = (const FrameNotifyRec *)param; n && n->notifyId >= FRAME_NOTIFY_EX)
        return FrameNotifyParent(hdr->frameId, n->notifyId, n->a, n->b);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The gap between the ports and the buttons.
int32_t GapProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Draws nothing of its own; the frame exists so that the port form has a control to place in
  // that strip.
  return FrameDefProc(hdr, param, extra);
}

// The guild's tabard in a framed box.
int32_t TabardBoxProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // Naming UiTabardProc as the base class makes the box a tabard control with a frame added, so
    // cape messages can be sent straight to the box.
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiTabardProc);
    case FRAME_MSG_DRAW:
      if (auto *draw = (const FrameDrawRec *)param; draw && (draw->dirtyLayers & 1)) {
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(TABARD_ART, path);
        FrameContentAddArtGridThirds(hdr->frameId, draw->frameRect, path, Coord2u(32, 32), 7, 0,
                                     0, nullptr);
      }
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        *(FrameRect *)extra = {8, 5, 8, 8};  // left, bottom, right, top
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Forms -----------------------------------------------------------------------

// The layouts the panel binds to; a form file of the same names wins.
const FrameFormControl FORM_PLAIN[] = {
    {MAP_TRAVEL_CHILD_TITLE, 12, 10, 336, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_BORDER_THUMB, 10, 36, 100, 100, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_THUMB, 12, 38, 96, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_TABARD, 28, 142, 64, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_DESCRIPTION, 118, 36, 230, 200, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_DISTRICT, 12, 246, 200, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_CANCEL, 180, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_TRAVEL, 268, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
};
// The hub form shortens the description from 200 to 130 so that the title, list and gap of the
// ports fit between it and the buttons: the list runs from 192 to 268 and the gap to 274. Only the
// list is anchored at both top and bottom, so it takes up any extra height.
const FrameFormControl FORM_PORTS[] = {
    {MAP_TRAVEL_CHILD_TITLE, 12, 10, 336, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_BORDER_THUMB, 10, 36, 100, 100, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_THUMB, 12, 38, 96, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_TABARD, 28, 142, 64, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_DESCRIPTION, 118, 36, 230, 130, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_PORTS_TITLE, 118, 172, 230, 18, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_PORTS, 118, 192, 230, 76, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_GAP_PORTS, 118, 268, 230, 6, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_DISTRICT, 12, 276, 160, 24, FORM_ANCHOR_LEFT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_CANCEL, 180, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_TRAVEL, 268, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
};
// There is no district row here because OnCreate makes no district control for a guild hall. The
// description uses the freed height instead.
const FrameFormControl FORM_GUILD_HALL[] = {
    {MAP_TRAVEL_CHILD_TITLE, 12, 10, 336, 20, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_BORDER_THUMB, 10, 36, 100, 100, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_THUMB, 12, 38, 96, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_TABARD, 28, 142, 64, 96, FORM_ANCHOR_LEFT | FORM_ANCHOR_TOP, 0, 0},
    {MAP_TRAVEL_CHILD_DESCRIPTION, 118, 36, 230, 230, FORM_ANCHOR_LEFT | FORM_ANCHOR_RIGHT | FORM_ANCHOR_TOP | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_CANCEL, 180, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
    {MAP_TRAVEL_CHILD_TRAVEL, 268, 276, 80, 24, FORM_ANCHOR_RIGHT | FORM_ANCHOR_BOTTOM, 0, 0},
};
// The size the form rectangles are laid out in. The Travel button, for example, ends at 268 + 80 =
// 348, 12 short of the width. Change these together with the rectangles.
constexpr int32_t FORM_WIDTH = 360, FORM_HEIGHT = 310;

// ---- The panel --------------------------------------------------------------------

class CGmMapInfo : public CUiWindow {
public:
  void OnCreate(void *createParam) override;
  void OnDraw(const FrameDrawRec *draw) override;
  void OnChildNotify(const FrameNotifyRec *notify) override;
  // Shows the current destination in the existing controls. It runs at creation, after a port is
  // chosen and when the guild mission message arrives.
  void Refresh();

  // The order is language, district, mission, territory. MISSIONS as the mission means no
  // destination yet: Refresh returns at once on it, and a panel whose creation was refused keeps
  // it.
  TravelDestination m_travelDestination = {LANGUAGES, -1, MISSIONS, 7};
  // The callout's target in the parent's coordinates. OnDraw converts it at each draw, so it need
  // not be updated when the panel moves.
  FramePoint m_point = {0, 0};
};

uint32_t Child(uint32_t frame, uint32_t style, int32_t code, FrameProc proc, void *createParam,
               const char16_t *name) {
  return FrameCreate(frame, style, code, proc, createParam, name);
}

uint32_t Button(uint32_t frame, uint32_t style, int32_t code, uint32_t text,
                const char16_t *name) {
  const uint32_t button = Child(frame, style, code, UiCtlBtnProc, nullptr, name);
  CtlBtnSetCodedText(button, TextEncodeId(text));
  return button;
}

// Replaces the whole destination, so a district picked for the previous mission is dropped and the
// district number starts again at 0. Territory and language are 0 if the service leaves them
// unwritten.
void SetPreferred(TravelDestination *destination, uint32_t mission) {
  int32_t territory = 0, language = 0;
  s_svc.preferredDistrict(mission, &territory, &language);
  *destination = {(uint32_t)language, 0, mission, (uint32_t)territory};
}

void CGmMapInfo::OnCreate(void *createParam) {
  const auto *create = (const MapTravelCreate *)createParam;
  ASSERT_MSG(create, "msg.createParam");
  if (!create || create->mission >= MISSIONS) {
    // The world layer passes a mission of the table; anything else is a
    // fault of the caller that leaves an empty panel.
    if (create)
      LogMsgA(2, "GmMapInfo: no map %u to travel to", create->mission);
    return;
  }
  const uint32_t frame = m_frameId;
  const uint32_t *words = Words(create->mission);
  const uint32_t type = words[WORD_TYPE];
  const bool hub = (words[WORD_FLAGS] & FLAG_HUB) != 0;

  // The children are created first and the form applied at the end, since the form places them by
  // child code. Each code used here must therefore match the rows of the form that is chosen.
  const uint32_t border = Child(frame, 0, MAP_TRAVEL_CHILD_BORDER_THUMB, ThumbBorderProc, nullptr,
                                u"BorderThumb");
  FrameSetClassFlags(border, ThumbBorderProc, BORDER_CLASS_FLAG, 0);
  FrameSetZOrder(border, 2);
  Button(frame, CANCEL_STYLE, MAP_TRAVEL_CHILD_CANCEL, TEXT_CANCEL, u"BtnCancel");
  Button(frame, TRAVEL_STYLE, MAP_TRAVEL_CHILD_TRAVEL, TEXT_TRAVEL, u"BtnTravel");
  // Refresh looks this child up and skips the district step when it is absent, so leaving it out
  // for guild halls needs no other flag.
  if (type != TYPE_GUILD_HALL)
    Child(frame, DISTRICT_STYLE, MAP_TRAVEL_CHILD_DISTRICT, UiCtlDistrictProc, nullptr,
          u"District");
  uint32_t portList = 0;
  if (hub) {
    Child(frame, GAP_STYLE, MAP_TRAVEL_CHILD_GAP_PORTS, GapProc, nullptr, u"GapPorts");
    const uint32_t ports =
        Child(frame, CONTAINER_STYLE, MAP_TRAVEL_CHILD_PORTS, ContainerProc, nullptr, u"ListPorts");
    // Adding the border as a second class outlines the port list without another frame around it.
    FrameAddClass(ports, ThumbBorderProc, BORDER_CLASS_FLAG);
    // The list sits inside the container under code 0, the code that ContainerProc looks up when
    // it lays out its child.
    portList = Child(ports, PORT_LIST_STYLE, CHILD_INNER, CtlFrameListSelProc, nullptr, nullptr);
  }
  const uint32_t mapId = create->mission;
  const uint32_t thumb =
      Child(frame, THUMB_STYLE, MAP_TRAVEL_CHILD_THUMB, UiMapThumbnailProc, (void *)&mapId,
            u"ImgThumb");
  FrameSetZOrder(thumb, 0);
  // The tabard starts with no cape. Refresh sends one when the map has an owner and hides the box
  // otherwise.
  const UiTabardRequest noCape = {0, nullptr};
  const uint32_t tabard = Child(frame, 0, MAP_TRAVEL_CHILD_TABARD, TabardBoxProc, (void *)&noCape,
                                u"TabardAlliance");
  FrameSetZOrder(tabard, 1);
  const uint32_t description = Child(frame, CONTAINER_STYLE, MAP_TRAVEL_CHILD_DESCRIPTION,
                                     ContainerProc, nullptr, u"TxtDesc");
  Child(description, 0, CHILD_INNER, CtlTextMlProc, nullptr, nullptr);
  if (hub) {
    const uint32_t portsTitle = Child(frame, PORTS_TITLE_STYLE, MAP_TRAVEL_CHILD_PORTS_TITLE,
                                      CtlTextProc, nullptr, u"TxtPorts");
    CtlTextSetCodedText(portsTitle, TextEncodeId(TEXT_PORTS));
    FrameSetTextStyle(portsTitle, TEXT_STYLE);
  }
  const uint32_t title =
      Child(frame, TITLE_STYLE, MAP_TRAVEL_CHILD_TITLE, CtlTextProc, nullptr, u"TxtTitle");
  FrameSetTextStyle(title, TEXT_STYLE);

  bool haveSelection = false;
  // The opened mission is the destination unless the hub's port list supplies another one below.
  uint32_t destination = mapId;
  if (hub) {
    TArray<uint32_t> portIds;
    s_svc.portList(words[WORD_WORLD], &portIds);
    // The player may know no port of this hub's sea yet: an empty list,
    // and the panel travels to the hub itself.
    if (!portIds.Count())
      LogMsgA(2, "GmMapInfo: hub %u has no ports to list", mapId);
    for (uint32_t i = 0; i < portIds.Count(); ++i) {
      const uint32_t port = portIds[i];
      // The range test must come first, because Words does not check its index. Ports in the hub's
      // own world are left out: for a hub in world 1, a port in world 1 is skipped and one in
      // world 2 is listed.
      if (port >= MISSIONS || Words(port)[WORD_WORLD] == words[WORD_WORLD])
        continue;
      // The port's mission is the item code, so the selection read back below is itself a mission
      // and needs no lookup table.
      const uint32_t entry =
          CtlFrameListAddItem(portList, PORT_ENTRY_STYLE, port, UiCtlTextItemProc, nullptr);
      if (entry)
        CtlTextSelSetCodedText(entry, TextEncodeId(Words(port)[WORD_NAME]));
    }
    uint32_t selected = MISSIONS;
    // If the list reports a selection, that port replaces the hub as the first destination, and
    // the panel opens showing the port's name and picture in the hub's layout.
    haveSelection = CtlFrameListGetSelection(portList, &selected);
    if (haveSelection)
      destination = selected;
    else
      LogMsgA(2, "GmMapInfo: hub %u lists no port of another world", mapId);
  }
  // A hub guild hall has no layout of its own; it is shown as a guild hall.
  if (type == TYPE_GUILD_HALL && hub)
    LogMsgA(2, "GmMapInfo: guild hall %u is marked as a hub", mapId);
  if (type == TYPE_GUILD_HALL)
    FrameSetFormFromMemory(frame, u"GmMapInfo-GuildHall", FORM_WIDTH, FORM_HEIGHT,
                           (uint32_t)std::size(FORM_GUILD_HALL), FORM_GUILD_HALL);
  else if (hub)
    FrameSetFormFromMemory(frame, u"GmMapInfo-UsingPortList", FORM_WIDTH, FORM_HEIGHT,
                           (uint32_t)std::size(FORM_PORTS), FORM_PORTS);
  else
    FrameSetFormFromMemory(frame, u"GmMapInfo", FORM_WIDTH, FORM_HEIGHT,
                           (uint32_t)std::size(FORM_PLAIN), FORM_PLAIN);
  // Refresh reads the destination, so it has to be set first. The guild mission message is
  // registered last, and a panel refused at the top never registers for it.
  m_point = {create->x, create->y};
  SetPreferred(&m_travelDestination, destination);
  Refresh();
  FrameRegisterMessage(frame, MAP_TRAVEL_UI_GUILD_MISSIONS);
}

void CGmMapInfo::Refresh() {
  const uint32_t frame = m_frameId;
  // This is the destination, not the mission the panel was opened for. For a hub the two differ
  // once a port is selected.
  const uint32_t map = m_travelDestination.mission;
  if (map >= MISSIONS)
    return;
  const uint32_t *words = Words(map);
  // The owner is looked up only when the cost word is not zero. A null owner below can therefore
  // mean an unheld map or one that cannot be held, and contested tells the two apart.
  const bool contested = words[WORD_HALL_COST] != 0;
  const GuildCliMission *owner = contested ? s_svc.mapOwner(map) : nullptr;

  if (uint32_t district = FrameGetChild(frame, MAP_TRAVEL_CHILD_DISTRICT)) {
    // The successor is used for the district control alone. The destination keeps the replaced
    // map, so the name, picture and the mission reported to the parent do not change.
    uint32_t districtMap = map;
    if (words[WORD_FLAGS] & FLAG_REPLACED) {
      // The table names the map that replaced this one; a replaced map
      // without a successor keeps its own districts.
      if (words[WORD_SUCCESSOR] < MISSIONS)
        districtMap = words[WORD_SUCCESSOR];
      else
        LogMsgA(2, "GmMapInfo: map %u is replaced but names no successor (%u)", map,
                words[WORD_SUCCESSOR]);
    }
    const UiDistrict current = {districtMap, (int32_t)m_travelDestination.territory,
                                (int32_t)m_travelDestination.language,
                                (uint32_t)m_travelDestination.district};
    FrameSendMessage(district, UI_DISTRICT_MSG_SET, (void *)&current, nullptr);
  }
  // The map number travels in the pointer argument itself, not as the address of a variable.
  FrameSendMessage(FrameGetChild(frame, MAP_TRAVEL_CHILD_THUMB), UI_MAP_THUMB_MSG_SET_MAP,
                   (void *)(uintptr_t)map, nullptr);
  CtlTextSetCodedText(FrameGetChild(frame, MAP_TRAVEL_CHILD_TITLE),
                      TextEncodeId(words[WORD_NAME]));

  // The text is put together from coded pieces. A held map gets the guild's name and tag, a line
  // break, the faction with a number, a paragraph break and then the description. A map with no
  // cost word gets the description alone.
  TextWordArray text;
  if (contested) {
    if (owner) {
      const char16_t *guild = TextEncodeIdArgs(TEXT_GUILD_NAME_TAG, TEXT_PARAM_LITERAL_FIRST,
                                               owner->name, TEXT_PARAM_LITERAL_FIRST + 1,
                                               owner->tag, 0u);
      // The finished guild text is passed as a coded parameter, so it is expanded inside the
      // sentence, while the name and tag above went in as literal text. The closing 0 ends each
      // argument list.
      TextAppendIdArgs(&text, TEXT_HELD_BY, TEXT_PARAM_CODED_FIRST, guild, 0u);
      TextAppendId(&text, TEXT_LINE_BREAK);
      // Sides 0 and 1 have faction names. Any other side takes the blank text, so that it is not
      // passed to the name lookup.
      const uint32_t faction =
          owner->side <= 1 ? ConstCharGetFactionName(owner->side) : (uint32_t)TEXT_BLANK;
      TextAppendIdArgs(&text, TEXT_FACTION_NUMBER, TEXT_PARAM_CODED_FIRST, TextEncodeId(faction),
                       TEXT_PARAM_NUM_FIRST, owner->value2, 0u);
    } else {
      TextAppendId(&text, TEXT_UNHELD);
    }
    TextAppendId(&text, TEXT_PARAGRAPH);
  }
  TextAppendId(&text, words[WORD_DESCRIPTION]);
  const uint32_t container = FrameGetChild(frame, MAP_TRAVEL_CHILD_DESCRIPTION);
  CtlTextMlSetCodedText(FrameGetChild(container, CHILD_INNER), text.Ptr());

  const uint32_t tabard = FrameGetChild(frame, MAP_TRAVEL_CHILD_TABARD);
  // A cape is sent only when there is an owner. Without one the box keeps its last cape but is
  // hidden, so choosing an unheld port after a held one does not show the old guild.
  if (owner) {
    const UiTabardRequest request = {0, owner->cape};
    FrameSendMessage(tabard, UI_TABARD_MSG_SET_CAPE, (void *)&request, nullptr);
  }
  FrameShow(tabard, owner != nullptr);
}

// Draws the callout as a flat coloured shape of up to two triangles, rebuilt each time layer bit 1
// is dirty. If the target lies within the panel's bounds there are no triangles and nothing is
// created.
void CGmMapInfo::OnDraw(const FrameDrawRec *draw) {
  if (!draw || !(draw->dirtyLayers & 1))
    return;
  FramePoint point;
  FrameConvertPoint(&point, FrameGetParent(m_frameId), m_point, m_frameId);
  FramePoint corners[4];
  uint16_t indices[6];
  const uint32_t indexCount = MapTravelCallout(draw->frameRect, point, corners, indices);
  if (!indexCount)
    return;
  // Each vertex has five floats: three for the position and two for the texture. Only x and y are
  // filled in; the texture is a single colour, so texture coordinates of 0 do for each corner.
  float vertices[4][5] = {};
  for (uint32_t i = 0; i < 4; ++i)
    vertices[i][0] = corners[i].x, vertices[i][1] = corners[i].y;
  HGrGeoset geoset =
      GrGeosetCreate(4, GR_FVF_POSITION | GR_FVF_TEXCOORD0, vertices, indexCount, indices, 0);
  HGrTexture texture = GrBuildSolidTexture(CALLOUT_COLOR);
  const uint32_t op = CALLOUT_TEX_OP, flags = 0;
  // Each step runs only if the one before gave a handle, so a failure leaves model null and the
  // callout is left out while the panel still draws.
  HGrMaterial material =
      texture ? GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, CALLOUT_MATERIAL_FLAGS, 0)
              : nullptr;
  HHandle geometry = geoset;
  HGrModel model =
      geoset && material ? GrModelCreate(1, &geometry, &material, nullptr, nullptr) : nullptr;
  // These are closed whether or not the model was made, so a step that fails midway does not leave
  // the other handles open.
  HandleCloseSafe(texture);
  HandleCloseSafe(material);
  HandleCloseSafe(geoset);
  if (model) {
    // Drawn as the toolkit's own models are: its render layer, no transform.
    GrModelSetLayer(model, FRAME_MODEL_LAYER);
    // The push and pop keep the identity matrix local to this model, so the world transform is
    // restored for whatever is drawn next.
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformLoadIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    FrameContentAddModels(m_frameId, 1, &model, 0);
    // The local handle is given up once the model has been added to the frame's content. The next
    // draw makes a new one.
    HandleClose(model);
  }
}

void CGmMapInfo::OnChildNotify(const FrameNotifyRec *n) {
  if (!n)
    return;
  const uint32_t frame = m_frameId;
  switch (n->childCode) {
    case MAP_TRAVEL_CHILD_CANCEL:
      // The panel destroys its own frame from inside its handler, so nothing that follows in this
      // call may use the frame or the members.
      if (n->notifyId == FRAME_NOTIFY_EX)
        FrameDestroy(frame);
      break;
    case MAP_TRAVEL_CHILD_TRAVEL:
      // The notification carries no data. The parent gets the destination with
      // MAP_TRAVEL_MSG_DESTINATION, so the panel has to stay open until then.
      if (n->notifyId == FRAME_NOTIFY_EX)
        FrameNotifyParent(frame, MAP_TRAVEL_NOTIFY_TRAVEL, nullptr, nullptr);
      break;
    case MAP_TRAVEL_CHILD_DISTRICT:
      // The pointer is read only after the id has matched, because other notifications may carry
      // something else in it. The mission is left alone, and no Refresh is needed as the control
      // already shows the choice.
      if (const auto *chosen = (const UiDistrict *)n->a;
          chosen && n->notifyId == UI_DISTRICT_NOTIFY_CHOSEN) {
        m_travelDestination.territory = (uint32_t)chosen->territory;
        m_travelDestination.language = (uint32_t)chosen->language;
        m_travelDestination.district = (int32_t)chosen->instance;
      }
      break;
    case MAP_TRAVEL_CHILD_PORTS:
      if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
        // The value is the item code given in OnCreate, which is the port's mission. The range
        // test keeps anything else from reaching the table.
        const uint32_t port = (uint32_t)(uintptr_t)n->a;
        if (port < MISSIONS) {
          SetPreferred(&m_travelDestination, port);
          Refresh();
        }
      } else if (n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM) {
        // The list wraps the item's own notification, whose first argument is in turn the mouse
        // message. A double click on an entry counts as pressing Travel. The destination is not
        // set here; that is left to the selected notification above.
        const auto *item = (const FrameNotifyRec *)n->a;
        const auto *mouse = item ? (const FrameMouseMsg *)item->a : nullptr;
        if (item && item->notifyId == CTL_TEXTSEL_NOTIFY_ACTIVATED && mouse &&
            (mouse->doubleClick & 1))
          FrameNotifyParent(frame, MAP_TRAVEL_NOTIFY_TRAVEL, nullptr, nullptr);
      }
      break;
    default:
      break;
  }
}

}  // namespace

// Fills four vertices and up to six indices, and returns the index count: 0 for a point within the
// bounds, 3 if it is outside in one direction, 6 if in both. For a panel from (0, 0) to (360, 240)
// and the point (-125, 395), the vertices are (-125, 395), (5, 243), (356, 243) and (5, 4), and
// the count is 6. With the point (180, 395) only the first triangle remains.
uint32_t MapTravelCallout(const FrameRect &rect, FramePoint point, FramePoint vertices[4],
                          uint16_t indices[6]) {
  // After the swaps, right and top name the edges nearest the point, whichever side that is. At x
  // -125, below the middle 180, right becomes 5 and left 356.
  float left = rect.x0 + 5, bottom = rect.y0 + 4, right = rect.x1 - 4, top = rect.y1 + 3;
  if (point.x < (rect.x0 + rect.x1) / 2)
    std::swap(left, right);
  if (point.y < (rect.y0 + rect.y1) / 2)
    std::swap(top, bottom);
  vertices[0] = point;
  vertices[1] = {right, top};
  vertices[2] = {left, top};
  vertices[3] = {right, bottom};
  // A swap turns the direction of the comparison round, so the order of the two edges decides
  // which test applies. A point exactly on an edge does not count as outside.
  const bool outsideVertically = (top >= bottom) ? point.y > top : point.y < top;
  const bool outsideHorizontally = (right >= left) ? point.x > right : point.x < right;
  uint32_t count = 0;
  // The triangle from the point to the near horizontal edge. The next one joins the point to the
  // near vertical edge, and the two share the side from the point to the near corner.
  if (outsideVertically) {
    indices[count++] = 0, indices[count++] = 2, indices[count++] = 1;
  }
  if (outsideHorizontally) {
    indices[count++] = 0, indices[count++] = 1, indices[count++] = 3;
  }
  return count;
}

int32_t MapTravelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    // The flags are added to whatever the query already holds before UiCtlDlgProc is named as the
    // base class.
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseFlags |= CLASS_FLAGS;
      return CtlClassQuery(hdr, param, extra, UiCtlDlgProc);
    case MAP_TRAVEL_MSG_DESTINATION:
      ASSERT_MSG(param, "travelDestination");
      // hdr->param holds the panel instance, which may not exist when the message comes. The
      // caller's struct is then left untouched although the answer is still 1, so the caller
      // should fill it in beforehand.
      if (param && hdr->param && *hdr->param)
        *(TravelDestination *)param = UiCtlInstance<CGmMapInfo>(hdr)->m_travelDestination;
      return 1;
    case MAP_TRAVEL_UI_GUILD_MISSIONS:
      // Guild data has changed, so the holder line and tabard are rebuilt. Without an instance
      // there is nothing to refresh, and the message still goes to the default handling.
      if (hdr->param && *hdr->param)
        UiCtlInstance<CGmMapInfo>(hdr)->Refresh();
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  return UiCtlInstanceProc<CGmMapInfo>(hdr, param, extra);
}

// Installs the services and returns the previous pointer, which is never null and can be passed
// back to restore them. Null restores the defaults.
const MapTravelServices *MapTravelSetServices(const MapTravelServices *services) {
  const MapTravelServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  // Starting from the defaults matters: a member that is null in the new set gets the default and
  // not the function of the set before. The functions are copied, so later changes to the caller's
  // struct have no effect until it is set again.
  s_svc = DEFAULTS;
  const MapTravelServices &g = *s_given;
  if (g.missionData)
    s_svc.missionData = g.missionData;
  if (g.portList)
    s_svc.portList = g.portList;
  if (g.mapOwner)
    s_svc.mapOwner = g.mapOwner;
  if (g.preferredDistrict)
    s_svc.preferredDistrict = g.preferredDistrict;
  return previous;
}

const MapTravelServices *MapTravelDefaultServices() {
  return &DEFAULTS;
}

// Gives the merged set, in which members the caller left null are already replaced by the
// defaults.
const MapTravelServices &MapTravelSvc() {
  return s_svc;
}

// The location label: a location tag with the map's name underneath.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtip.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uitip.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag.h"

namespace {

// The WORD_ values index the mission record's words, and the two MAP_ values are mission numbers
// that ApplyNameColour treats as one place.
enum : uint32_t {
  WORD_TYPE = 3,
  WORD_FLAGS = 4,
  WORD_NAME = 29,
  TYPE_TAG_ONLY = 2,
  FLAG_MODE_TAG = 0x10000000,  // a tag-only place shown in the party's mode
  NAME_STYLE = 0x300,
  TEXT_STYLE_TAGGED = 8,
  TEXT_STYLE_PLAIN = 7,
  PLACE_ALL = 259,
  NAME_ACTIVE = 0xff00ff00,
  MAP_MAIN_HALL = 17,
  MAP_MAIN_HALL_CHALLENGE = 837,
};

// State kept per label frame. A mission equal to MISSIONS means no location; the frame procedure
// then leaves messages to the default handler.
struct LocationLabel {
  uint32_t m_frameId = 0;
  uint32_t m_mission = MISSIONS;
};

const uint32_t *Words(uint32_t mission) {
  return MapTagSvc().missionData(mission)->words;
}

// Brings the tag child in line with the current flags and party mode. It may be called repeatedly:
// an existing tag that is still wanted is left alone, and one no longer wanted is destroyed.
void ApplyTagRule(const LocationLabel *label) {
  const uint32_t frame = label->m_frameId;
  const uint64_t display = MapTagSvc().locationFlags(label->m_mission);
  const uint32_t *words = Words(label->m_mission);
  // A location point has its tag in either mode. A tag-only place needs type 2, the mode flag and
  // the party mode together, so its tag comes and goes with the mode.
  const bool wanted = (display & MAP_LOCATION_POINT) ||
                      (words[WORD_TYPE] == TYPE_TAG_ONLY && (words[WORD_FLAGS] & FLAG_MODE_TAG) &&
                       MapTagSvc().partyModeFlag());
  const uint32_t existing = FrameGetChild(frame, MAP_LABEL_CHILD_TAG);
  if (!wanted) {
    if (existing)
      FrameDestroy(existing);
    return;
  }
  if (existing)
    return;
  // The tag receives the address of this local, which is valid only until the function returns.
  const uint32_t mission = label->m_mission;
  const uint32_t tag =
      FrameCreate(frame, 0, MAP_LABEL_CHILD_TAG, MapLocationTagProc, (void *)&mission, nullptr);
  FrameSetZOrder(tag, 0);
  // A point without the MAP_LOCATION_TAG flag has no name text, so its name goes into a tooltip.
  // The size is in bytes and includes the terminator: a name of four char16_t units gives (4 + 1)
  // * 2 = 10.
  if ((display & MAP_LOCATION_POINT) && !(display & MAP_LOCATION_TAG)) {
    const char16_t *name = TextEncodeId(words[WORD_NAME]);
    uint32_t length = 0;
    while (name[length])
      ++length;
    FrameSetTooltip(tag, 0, UiTipTextProc, (void *)name, (length + 1) * sizeof(char16_t));
  }
}

// Labels without a name child are skipped. The colour is written on every call, so a name that was
// active gets 0 once the challenge moves elsewhere.
void ApplyNameColour(const LocationLabel *label) {
  const uint32_t text = FrameGetChild(label->m_frameId, MAP_LABEL_CHILD_NAME);
  if (!text)
    return;
  const uint32_t challenge = MapTagSvc().activeChallengeMap();
  // The main hall also lights up when the active challenge is its separate challenge map: label 17
  // matches challenge 837.
  const bool active = label->m_mission == challenge ||
                      (label->m_mission == MAP_MAIN_HALL && challenge == MAP_MAIN_HALL_CHALLENGE);
  CtlTextSetColor(text, active ? (uint32_t)NAME_ACTIVE : 0u);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  LocationLabel *label = CtlRecordCreate<LocationLabel>(hdr);
  // The creation message's param points to the creator's pointer, hence the double dereference.
  // Either one may be null, which leaves the mission at MISSIONS.
  const uint32_t *mission = param ? *(const uint32_t **)param : nullptr;
  if (!label)
    return;
  label->m_frameId = hdr->frameId;
  label->m_mission = mission ? *mission : MISSIONS;
  ASSERT_MSG(label->m_mission < MISSIONS, "m_mission < MISSIONS");
  // An invalid mission leaves a label without children or registered messages.
  if (label->m_mission >= MISSIONS)
    return;
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  const uint64_t display = MapTagSvc().locationFlags(label->m_mission);
  // The name is created before ApplyNameColour runs below, because that function looks the child
  // up and does nothing if it is absent.
  if (display & MAP_LOCATION_TAG) {
    const uint32_t text =
        FrameCreate(hdr->frameId, NAME_STYLE, MAP_LABEL_CHILD_NAME, CtlTextProc, nullptr, nullptr);
    FrameSetTextStyle(text, display & MAP_LOCATION_POINT ? TEXT_STYLE_TAGGED : TEXT_STYLE_PLAIN);
    FrameSetZOrder(text, 1);
    CtlTextSetCodedText(text, TextEncodeId(Words(label->m_mission)[WORD_NAME]));
  }
  ApplyTagRule(label);
  ApplyNameColour(label);
  for (uint32_t msg : {MAP_TAG_UI_PARTY_MODE, MAP_TAG_UI_LOCATIONS, MAP_TAG_UI_CHALLENGE})
    FrameRegisterMessage(hdr->frameId, msg);
}

// A missing child measures as zero, so callers can add sizes without testing for it.
FramePoint MeasureChild(uint32_t frame, int32_t code) {
  FramePoint size = {0, 0};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, FramePoint{0, 0});
  return size;
}

}  // namespace

// Create and destroy are handled before the record lookup, since the record is made by the one and
// released by the other. Messages that end in break still reach the default handler; those that
// return 1 do not.
int32_t MapLocationLabelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<LocationLabel>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  LocationLabel *label = CtlRecordGet<LocationLabel>(hdr);
  if (!label || label->m_mission >= MISSIONS)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CHILD_NOTIFY:
      // Only clicks and double clicks from the tag are passed up, and without data. A parent can
      // ask for the location with MAP_TAG_MSG_GET_MISSION.
      if (auto *n = (const FrameNotifyRec *)param;
          n && n->childCode == MAP_LABEL_CHILD_TAG &&
          (n->notifyId == MAP_TAG_NOTIFY_CLICK || n->notifyId == MAP_TAG_NOTIFY_DOUBLE_CLICK))
        FrameNotifyParent(frame, n->notifyId, nullptr, nullptr);
      break;
    case FRAME_MSG_LAYOUT:
      if (auto *layout = (const FrameLayoutRec *)param;
          layout && layout->clientWidth != 0 && layout->clientHeight != 0) {
        // Both children are placed against the full client area, so they share one rectangle.
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        for (int32_t code : {MAP_LABEL_CHILD_NAME, MAP_LABEL_CHILD_TAG})
          if (uint32_t child = FrameGetChild(frame, code))
            FrameMarginsPlace(child, PLACE_ALL, &margins, nullptr);
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        const FramePoint tag = MeasureChild(frame, MAP_LABEL_CHILD_TAG);
        const FramePoint text = MeasureChild(frame, MAP_LABEL_CHILD_NAME);
        const bool hasTag = FrameGetChild(frame, MAP_LABEL_CHILD_TAG) != 0;
        *measure->desired = {std::max(tag.x, text.x), hasTag ? tag.y + 2 * text.y : text.y};
        return 1;
      }
      break;
    case MAP_TAG_MSG_GET_MISSION:
      ASSERT_MSG(param, "mission");
      if (param)
        *(uint32_t *)param = label->m_mission;
      return 1;
    case MAP_TAG_MSG_SELECT: {
      // Here param is a number and not a pointer: 0 shows the name and 1 hides it. The same value
      // is then sent on to the tag, if there is one.
      const uintptr_t msg = (uintptr_t)param;
      const uint32_t text = FrameGetChild(frame, MAP_LABEL_CHILD_NAME);
      switch (msg) {
        case 0:
        case 1:
          if (text)
            FrameShow(text, msg == 0);
          break;
        default:
          ASSERT_MSG(false, "No valid case for switch variable 'msg'");
          break;
      }
      if (uint32_t tag = FrameGetChild(frame, MAP_LABEL_CHILD_TAG))
        FrameSendMessage(tag, MAP_TAG_MSG_SELECT, param, nullptr);
      return 1;
    }
    case MAP_TAG_UI_PARTY_MODE:
      // The party mode decides whether tag-only places have a tag, so the rule is run again here.
      ApplyTagRule(label);
      break;
    case MAP_TAG_UI_CHALLENGE:
    case MAP_TAG_UI_LOCATIONS:
      ApplyNameColour(label);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The location tag: a stack of image children that share their anchor at
// the tag's centre, rebuilt when the map's state, the hover or the
// selection changes; unfinished places pulse.
#include "yv/ui/game/map/maptag.h"

#include <algorithm>
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/bitarray.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/random.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/party/cli/partycli.h"
#include "yv/ui/game/gmshell.h"
#include "yv/ui/game/gmworldhelp.h"
#include "yv/ui/game/map/maptag_internal.h"

namespace {

// Keeps a location tag's child frames in step with a list of image tokens. Class start-up builds
// image lists that all tags share, and class shutdown closes them, so tags live between the two.
// After creation, messages about hover, selection, party mode or completion lead to a recompute,
// which asks for a fresh token set and changes only the children whose token differs. Layout and
// measuring work from the stored tokens without making materials, and two alternating timers drive
// the pulse. Game state is read through a replaceable service table.
enum : uint32_t {
  IMAGE_STYLE = 768,
  WORD_FLAGS = 4,
  WORD_HALL_COST = 10,
  WORD_FLAG_BIT = 14,
  FLAG_KNOWN = 0x10000,
  FLAG_GATEWAY = 0x8000000,
  TYPE_TAG_ONLY = 2,
  TIMER_RISE = 0,
  TIMER_FALL = 1,
  EMBLEM_LOAD_FLAGS = 80,
  EMBLEM_MATERIAL_FLAGS = 2066,
  FILL_MATERIAL_FLAGS = 18,
  TEX_OP = 7,
  PLACEHOLDER_HOVER = 0xffff00ff,
  PLACEHOLDER = 0xffb000b0,
};
constexpr float PULSE_LOW = 0.2f, PULSE_HIGH = 0.5f, PULSE_RISE = 0.2f, PULSE_FALL = 1.1f;
// One whole pulse cycle: 0.2 s of rise plus 1.1 s of fall. The first delay is drawn at random from
// 0 to this, so tags made together do not all pulse in step.
constexpr float PULSE_FIRST_DELAY = 1.3f;

// The entries are positional and must follow the member order of MapTagServices. The six bit-array
// getters share one type, so swapping two of them would still compile.
const MapTagServices DEFAULTS = {
    ConstMissionGetClientData, GmMapGetDisplayKind,      MapGetLocationFlags,
    MapGetLocationState,       MapGetActiveChallengeMap, PartyCliIsModeFlagSet,
    CharCliGetMissionBitsA,    CharCliGetMissionBitsB,   CharCliGetMissionBitsAltA,
    CharCliGetMissionBitsAltB, CharCliGetMissionBitsC,   CharCliGetFlagBits,
    MissionCliGetMissionId,    GuildCliFindMissionOwner,
};
// The table as the caller gave it, kept so that MapTagSetServices can return it; calls go through
// the merged copy in s_svc.
const MapTagServices *s_given = &DEFAULTS;
MapTagServices s_svc = DEFAULTS;

struct LocationImageList {
  int32_t anchor[2];
  uint32_t imageCount;
  uint32_t drawSize[2];
  HFrameImageList imageList;
  uint32_t margins[4];  // left, top, right, bottom
};
// Shared by all tags and indexed by ImageToken::imageListIndex, so the order must be that of
// LOCATION_LIST_ART.
TArray<LocationImageList> sm_locationImageLists;

// Per-frame state. Token i of m_currentImages describes the child with code CHILD_IMAGE_FIRST + i;
// whatever adds or destroys a child must keep the two in step. A mission of MISSIONS marks a tag
// that was never given a map.
struct LocationTag {
  uint32_t m_frameId = 0;
  uint32_t m_mission = MISSIONS;
  TArray<ImageToken> m_currentImages{16};
  uint32_t selection = 0;
};

// Sizes of an image and, when asked, what it shows.
struct ImageProperties {
  int32_t anchor[2];
  float drawSize[2];
  float margins[4];
  HGrMaterial material;  // null: nothing to show
  FramePoint uvPos, uvSize;
};

// Runs once per class start-up. Several lists may share a size record, so each list joins its own
// art file to the sizes it is cut by.
void BuildLists() {
  ASSERT_MSG(!sm_locationImageLists.Count(), "!sm_locationImageLists.Count()");
  for (const LocationListArt &art : LOCATION_LIST_ART) {
    const LocationSizeRecord &size = LOCATION_SIZE_RECORD[art.sizeRecord];
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(art.fileId, path);
    LocationImageList list = {};
    list.anchor[0] = size.anchor[0], list.anchor[1] = size.anchor[1];
    list.imageCount = size.imageCount;
    list.drawSize[0] = size.drawSize[0], list.drawSize[1] = size.drawSize[1];
    std::copy(size.margins, size.margins + 4, list.margins);
    list.imageList = FrameImageListCreateFromArt(
        art.format, art.texOp, art.layerFlags, Coord2u(size.drawSize[0], size.drawSize[1]),
        Coord2u(size.artSize[0], size.artSize[1]), path, size.imageCount);
    sm_locationImageLists.Add(list);
  }
  ASSERT_MSG(LOCATION_IMAGE_LISTS == sm_locationImageLists.Count(),
             "LOCATION_IMAGE_LISTS == sm_locationImageLists.Count()");
}

// Each handle is closed before the array is cleared, which also lets a later class start-up pass
// the empty check in BuildLists.
void CloseLists() {
  for (LocationImageList *list = sm_locationImageLists.Ptr(); list != sm_locationImageLists.Term();
       ++list) {
    ASSERT_MSG(list->imageList, "m_imageList");
    HandleCloseSafe(list->imageList);
  }
  sm_locationImageLists.Clear();
}

// The mission must be below MISSIONS; the message procedure checks this before it reaches any
// caller.
const uint32_t *Words(uint32_t mission) {
  return s_svc.missionData(mission)->words;
}

void SizesOf(const LocationImageList &list, ImageProperties *props) {
  props->anchor[0] = list.anchor[0], props->anchor[1] = list.anchor[1];
  props->drawSize[0] = (float)list.drawSize[0], props->drawSize[1] = (float)list.drawSize[1];
  for (uint32_t i = 0; i < 4; ++i)
    props->margins[i] = (float)list.margins[i];
}

// A layer count of 1 lets the addresses of single values stand in for the arrays of textures,
// operations and flags.
HGrMaterial OneLayerMaterial(HGrTexture texture, uint32_t texFlags) {
  const uint32_t op = TEX_OP;
  return GrMaterialCreate(1, &texture, &op, &texFlags, nullptr, nullptr, 0, 0);
}

// The holding guild's emblem, greyed; brighter under the mouse.
HGrMaterial EmblemMaterial(uint32_t mission, uint32_t index) {
  const GuildCliMission *owner = s_svc.mapOwner(mission);
  // No holder, or a holder without an emblem file, gives a null material: the child stays in the
  // stack but has nothing to show.
  if (!owner)
    return nullptr;
  const uint32_t file = ConstGuildGetEmblemFile(owner->cape[5]);
  if (!file)
    return nullptr;
  float brightness;
  switch (index) {
    case 0: brightness = 0.7f; break;
    case 1: brightness = 0.9f; break;
    default:
      ASSERT_MSG(false, "No valid case for switch variable 'imageToken.imageIndex'");
      return nullptr;
  }
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(file, path);
  HGrTexture texture = GrTextureLoad(path, EMBLEM_LOAD_FLAGS);
  if (!texture)
    return nullptr;
  GrTextureRemoveLevel(texture, false);
  GrTextureUnpack(texture, 1);
  GrTextureAdjustColor(texture, brightness, 1, 0, 0, 1);
  HGrMaterial material = OneLayerMaterial(texture, EMBLEM_MATERIAL_FLAGS);
  // The texture handle is needed only until the material is made; the material goes to the caller,
  // who closes it.
  HandleCloseSafe(texture);
  return material;
}

// The fill of a faction's place: list 14's image in the faction's team
// colour.
HGrMaterial FillMaterial(uint32_t mission, uint32_t index, FramePoint *uvPos,
                         FramePoint *uvSize) {
  HGrTexture texture = FrameImageListCreateImageTexture(
      sm_locationImageLists[LOCATION_LIST_FACTION_FILL].imageList, index, uvSize, uvPos);
  if (!texture)
    return nullptr;
  // The holder's state picks the team, and the tint goes into the texture itself. Without a tint
  // the list's own colours stay.
  const uint32_t team = MapTagStyleFromKind((int32_t)s_svc.locationState(mission));
  if (const float *tint = ConstColorGetTeamTint(team))
    GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
  HGrMaterial material = OneLayerMaterial(texture, FILL_MATERIAL_FLAGS);
  HandleCloseSafe(texture);
  return material;
}

// With create false only the sizes are filled in, which is all that measuring and layout need.
// With create true the caller also receives a material that it must close, as BuildImage does.
void GetImageProperties(uint32_t mission, const ImageToken &imageToken, bool create,
                        ImageProperties *imageProperties) {
  ASSERT_MSG(imageProperties, "imageProperties");
  ImageProperties &p = *imageProperties;
  p = {};
  // Whole-texture coordinates, which the emblem and the placeholder keep; the list images and the
  // fill overwrite them with their cut.
  p.uvSize = {1, 1};
  switch (imageToken.imageTokenType) {
    case IMAGE_TOKEN_TYPE_IMAGE_LIST: {
      ASSERT_MSG(imageToken.imageListIndex < LOCATION_IMAGE_LISTS,
                 "imageToken.imageListIndex < LOCATION_IMAGE_LISTS");
      const LocationImageList &list = sm_locationImageLists[imageToken.imageListIndex];
      ASSERT_MSG(imageToken.imageIndex < list.imageCount,
                 "imageToken.imageIndex < imageList.GetImageCount()");
      SizesOf(list, &p);
      if (create && imageToken.imageIndex < list.imageCount)
        p.material = FrameImageListGetImage(list.imageList, imageToken.imageIndex, &p.uvSize,
                                            &p.uvPos);
      break;
    }
    // The token's list index is not used here. It is 58, one past the last list, so the token type
    // has to choose list 14 instead.
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_BACKGROUND:
      SizesOf(sm_locationImageLists[LOCATION_LIST_FACTION_FILL], &p);
      if (create)
        p.material = FillMaterial(mission, imageToken.imageIndex, &p.uvPos, &p.uvSize);
      break;
    case IMAGE_TOKEN_TYPE_CHAPTER2_FACTION_FILL_EMBLEM:
      // The anchor is half the size, which centres the emblem: in a client 80 wide it starts at 40
      // - 12 = 28.
      p.anchor[0] = p.anchor[1] = 12;
      p.drawSize[0] = p.drawSize[1] = 24;
      if (create)
        p.material = EmblemMaterial(mission, imageToken.imageIndex);
      break;
    // Takes the placeholder type and any type not named above; image index 1 picks the hover
    // colour.
    default:
      p.anchor[0] = p.anchor[1] = 32;
      p.drawSize[0] = p.drawSize[1] = 64;
      if (create)
        p.material = GrBuildSolidMaterialDefault(imageToken.imageIndex == 1 ? PLACEHOLDER_HOVER
                                                                            : PLACEHOLDER);
      break;
  }
}

// Takes the larger width and the larger height separately, each without its margins, so the two
// may come from different images. An image 64 wide with side margins of 20 and 20 counts as 24. An
// empty stack measures 0 by 0.
FramePoint MeasureImages(const LocationTag *tag) {
  FramePoint size = {0, 0};
  for (const ImageToken *token = tag->m_currentImages.Ptr(); token != tag->m_currentImages.Term();
       ++token) {
    ImageProperties p;
    GetImageProperties(tag->m_mission, *token, false, &p);
    size.x = std::max(size.x, p.drawSize[0] - p.margins[0] - p.margins[2]);
    size.y = std::max(size.y, p.drawSize[1] - p.margins[1] - p.margins[3]);
  }
  return size;
}

bool HasPulse(const TArray<ImageToken> &set) {
  for (const ImageToken *token = set.Ptr(); token != set.Term(); ++token)
    if (token->pulse)
      return true;
  return false;
}

// Serves both new and reused children, so it sets everything that a previous token may have left
// behind: image, transforms and opacity.
void BuildImage(const LocationTag *tag, uint32_t child, const ImageToken &token) {
  ImageProperties p;
  GetImageProperties(tag->m_mission, token, true, &p);
  const CtlImgImage image = {p.material, p.uvPos, p.uvSize, {p.drawSize[0], p.drawSize[1]}};
  FrameSendMessage(child, CTLIMG_MSG_SET_IMAGE, (void *)&image, nullptr);
  const CtlImgTransforms transforms = {0, nullptr};
  FrameSendMessage(child, CTLIMG_MSG_SET_TRANSFORMS, (void *)&transforms, nullptr);
  HandleCloseSafe(p.material);
  // At once, and ending the pulse's fade a reused child may still run.
  const float opacity = token.pulse ? PULSE_LOW : 1.0f;
  FrameFadeOpacity(child, opacity, opacity, 0, FRAME_FADE_FROM_SOURCE);
}

// Compares old and new tokens position by position. Going from lists 10, 9, 7 to lists 10, 7, 8
// leaves child 0 alone and rebuilds children 1 and 2. Extra tokens get new children, and surplus
// children are destroyed.
void ApplyImageSet(LocationTag *tag, const TArray<ImageToken> &imageSet) {
  ASSERT_MSG(imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST),
             "imageSet.Count() <= (CHILD_IMAGE_TERM - CHILD_IMAGE_FIRST)");
  const uint32_t frame = tag->m_frameId;
  // The old size and pulse state must be read now, because m_currentImages is overwritten further
  // down.
  const FramePoint before = MeasureImages(tag);
  const bool pulsedBefore = HasPulse(tag->m_currentImages);
  const uint32_t kept = std::min(tag->m_currentImages.Count(), imageSet.Count());
  for (uint32_t i = 0; i < kept; ++i) {
    // Equal tokens keep their child untouched, so a running fade goes on and no material is made
    // again.
    if (tag->m_currentImages[i] == imageSet[i])
      continue;
    BuildImage(tag, FrameGetChild(frame, (int32_t)(CHILD_IMAGE_FIRST + i)), imageSet[i]);
  }
  for (uint32_t i = kept; i < imageSet.Count(); ++i) {
    const int32_t imageChildCode = (int32_t)(CHILD_IMAGE_FIRST + i);
    ASSERT_MSG(!FrameGetChild(frame, imageChildCode), "!FrameGetChild(m_frameId, imageChildCode)");
    const CtlImgImage empty = {};
    const uint32_t child =
        FrameCreate(frame, IMAGE_STYLE, imageChildCode, CtlImgProc, (void *)&empty, nullptr);
    // Tokens come bottom first, so the index serves as the stacking order.
    FrameSetZOrder(child, (int32_t)i);
    BuildImage(tag, child, imageSet[i]);
  }
  if (tag->m_currentImages.Count() > imageSet.Count()) {
    ASSERT_MSG(tag->m_currentImages.Count() >= imageSet.Count(),
               "m_currentImages.Count() >= imageSet.Count()");
    // Still relies on the old count, so it has to run before the stored tokens are replaced.
    for (uint32_t i = imageSet.Count(); i < tag->m_currentImages.Count(); ++i) {
      const uint32_t imageFrameId = FrameGetChild(frame, (int32_t)(CHILD_IMAGE_FIRST + i));
      ASSERT_MSG(imageFrameId, "imageFrameId");
      FrameDestroy(imageFrameId);
    }
  }
  tag->m_currentImages.Clear();
  for (const ImageToken *token = imageSet.Ptr(); token != imageSet.Term(); ++token)
    tag->m_currentImages.Add(*token);

  const bool pulsesNow = HasPulse(imageSet);
  // Timers change only when pulsing begins or ends. A hover that swaps one pulsing set for another
  // leaves the cycle running.
  if (pulsesNow && !pulsedBefore) {
    FrameSetTimer(frame, TIMER_RISE, RandomFloatRange(0, PULSE_FIRST_DELAY));
  } else if (!pulsesNow && pulsedBefore) {
    // Either timer may be the pending one, so both are stopped.
    FrameKillTimer(frame, TIMER_RISE);
    FrameKillTimer(frame, TIMER_FALL);
  }
  const FramePoint after = MeasureImages(tag);
  // The small tolerance keeps float rounding from counting as a new size.
  if (std::fabs(after.x - before.x) > 0.01f || std::fabs(after.y - before.y) > 0.01f)
    FrameRecalcLayout(frame);
  // Needed even at an unchanged size: images of equal size can have different anchors, and new
  // children have not been placed yet.
  FrameInvalidateLayout(frame);
}

// The common path for state changes. Hover is read at the time of the call, and only a selection
// of exactly 1 counts as selected.
void Recompute(LocationTag *tag) {
  TArray<ImageToken> imageSet(16);
  MapTagGetImageSet(tag->m_mission, tag->selection == 1, FrameIsMouseOver(tag->m_frameId),
                    &imageSet);
  ApplyImageSet(tag, imageSet);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  LocationTag *tag = CtlRecordCreate<LocationTag>(hdr);
  // The create message's param points to the caller's argument, which is itself a pointer to the
  // map id, hence the two steps. A missing argument becomes MISSIONS and is refused below.
  const uint32_t *mission = param ? *(const uint32_t **)param : nullptr;
  if (!tag)
    return;
  tag->m_frameId = hdr->frameId;
  tag->m_mission = mission ? *mission : MISSIONS;
  ASSERT_MSG(tag->m_mission < MISSIONS, "m_mission < MISSIONS");
  if (tag->m_mission >= MISSIONS)
    return;
  if (s_svc.locationFlags(tag->m_mission) & MAP_LOCATION_TRAVEL) {
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(LOCATION_CURSOR_ART, path);
    const int32_t hotspot[2] = {0, 0};
    FrameSetCursorArt(hdr->frameId, path, hotspot);
  }
  // Needs m_frameId and m_mission, so it follows their assignment.
  Recompute(tag);
  for (uint32_t msg : {MAP_TAG_UI_GUILD_MISSIONS, MAP_TAG_UI_PARTY_MODE, MAP_TAG_UI_FLAG_BIT,
                       MAP_TAG_UI_MISSION_DONE, MAP_TAG_UI_MISSION_DONE_ALT})
    FrameRegisterMessage(hdr->frameId, msg);
}

// Tag-only places never take the mouse; a selected tag only where the
// player may pick it again.
void HitTest(const LocationTag *tag, const FrameHitTestRec *hit) {
  // The result is only ever lowered to 0; in other cases the value from default handling stands.
  const uint32_t flags = Words(tag->m_mission)[WORD_FLAGS];
  if (s_svc.locationType(tag->m_mission) == TYPE_TAG_ONLY ||
      (tag->selection == 1 && !(flags & (FLAG_GATEWAY | FLAG_KNOWN))))
    *hit->result = 0;
}

// Puts each image's anchor on the client's centre. A placeholder with anchor 32 in a client 80
// wide starts at 40 - 32 = 8 and reaches 72.
void Layout(const LocationTag *tag, const FrameLayoutRec *layout) {
  for (uint32_t i = tag->m_currentImages.Count(); i-- > 0;) {
    ImageProperties p;
    GetImageProperties(tag->m_mission, tag->m_currentImages[i], false, &p);
    if (uint32_t child = FrameGetChild(tag->m_frameId, (int32_t)(CHILD_IMAGE_FIRST + i)))
      FrameSetRect(child,
                   {layout->clientWidth / 2 - (float)p.anchor[0],
                    layout->clientHeight / 2 - (float)p.anchor[1]},
                   {p.drawSize[0], p.drawSize[1]});
  }
}

// Each timer starts one fade and arms the other: 0.2 to 0.5 in 0.2 s, then back in 1.1 s. The
// cycle runs until ApplyImageSet or RebuildAll kills the timers.
void Pulse(const LocationTag *tag, uint32_t timer) {
  const bool rise = timer == TIMER_RISE;
  for (uint32_t i = 0; i < tag->m_currentImages.Count(); ++i) {
    if (!tag->m_currentImages[i].pulse)
      continue;
    if (uint32_t child = FrameGetChild(tag->m_frameId, (int32_t)(CHILD_IMAGE_FIRST + i)))
      FrameFadeOpacity(child, rise ? PULSE_LOW : PULSE_HIGH, rise ? PULSE_HIGH : PULSE_LOW,
                       rise ? PULSE_RISE : PULSE_FALL, FRAME_FADE_FROM_SOURCE);
  }
  // The delay equals the length of the fade just started, so the next one begins as this one ends.
  FrameSetTimer(tag->m_frameId, rise ? TIMER_FALL : TIMER_RISE, rise ? PULSE_RISE : PULSE_FALL);
}

// The holder of a contested place changed: its emblem is made anew.
void RebuildAll(LocationTag *tag) {
  // Word 10 is zero for places that are not contested, and they keep their stack. For the others a
  // plain Recompute would not do: the emblem's token does not name the holder, so it would compare
  // equal and the old emblem would stay.
  if (!Words(tag->m_mission)[WORD_HALL_COST])
    return;
  for (uint32_t i = 0; i < tag->m_currentImages.Count(); ++i) {
    const uint32_t imageFrameId = FrameGetChild(tag->m_frameId, (int32_t)(CHILD_IMAGE_FIRST + i));
    ASSERT_MSG(imageFrameId, "imageFrameId");
    FrameDestroy(imageFrameId);
  }
  // The pulse starts again with the new images; the running timers go.
  FrameKillTimer(tag->m_frameId, TIMER_RISE);
  FrameKillTimer(tag->m_frameId, TIMER_FALL);
  // With no stored tokens, ApplyImageSet creates every child anew and sees no earlier pulse, so it
  // starts the timer again.
  tag->m_currentImages.Clear();
  Recompute(tag);
}

}  // namespace

int32_t MapLocationTagProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // These messages come first because they are handled without fetching the tag's record; the rest
  // need a record with a valid map.
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      BuildLists();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CLASS_SHUTDOWN:
      CloseLists();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<LocationTag>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  LocationTag *tag = CtlRecordGet<LocationTag>(hdr);
  if (!tag || tag->m_mission >= MISSIONS)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_HIT_TEST_CLIENT:
      if (auto *hit = (const FrameHitTestRec *)param; hit && hit->result) {
        // Default handling runs first so that HitTest has the last word on the result.
        const int32_t result = FrameDefProc(hdr, param, extra);
        HitTest(tag, hit);
        return result;
      }
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // Only button 0 counts. The low byte's parity picks the notification: 1 gives 7, a double
      // click, while 0 or 2 gives 6.
      if (auto *mouse = (const FrameMouseMsg *)param; mouse && mouse->button == 0)
        FrameNotifyParent(hdr->frameId, MAP_TAG_NOTIFY_CLICK + (mouse->doubleClick & 0xff) % 2,
                          nullptr, nullptr);
      break;
    case FRAME_MSG_MOUSE_OVER:
    case MAP_TAG_UI_PARTY_MODE:
      Recompute(tag);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(tag, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        *measure->desired = MeasureImages(tag);
        return 1;
      }
      break;
    case FRAME_MSG_TIMER:
      if (param)
        Pulse(tag, ((const FrameTimerMsg *)param)->timerId);
      break;
    case MAP_TAG_MSG_GET_MISSION:
      ASSERT_MSG(param, "mission");
      if (param)
        *(uint32_t *)param = tag->m_mission;
      return 1;
    case MAP_TAG_MSG_SELECT: {
      // The selection travels in the pointer's value, not behind it.
      const uint32_t selection = (uint32_t)(uintptr_t)param;
      if (selection != tag->selection) {
        tag->selection = selection;
        Recompute(tag);
        FrameInvalidateLayout(hdr->frameId);
      }
      return 1;
    }
    case MAP_TAG_UI_GUILD_MISSIONS:
      RebuildAll(tag);
      break;
    case MAP_TAG_UI_FLAG_BIT:
      if (const auto *rec = (const uint32_t *)param) {
        const CBitArray *bits = s_svc.flagBits();
        // Reacts only to this map's own bit, and only once that bit is set; a notice about a
        // cleared bit changes nothing.
        if (rec[0] == Words(tag->m_mission)[WORD_FLAG_BIT] && bits && bits->BitTest(rec[0]))
          Recompute(tag);
      }
      break;
    case MAP_TAG_UI_MISSION_DONE:
    case MAP_TAG_UI_MISSION_DONE_ALT:
      // The notice carries no map that is read here, so the current mission decides which tag
      // recomputes.
      if (s_svc.missionId() == tag->m_mission)
        Recompute(tag);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const MapTagServices *MapTagSetServices(const MapTagServices *services) {
  const MapTagServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  // Starting from the defaults keeps members of an earlier table from surviving. Members are
  // copied, so a later change to the caller's table has no effect until it is installed again.
  s_svc = DEFAULTS;
  const MapTagServices &g = *s_given;
#define KEEP(member) if (g.member) s_svc.member = g.member
  // Each member of MapTagServices needs an entry here; one left out would keep its default even
  // when a table supplies it.
  KEEP(missionData); KEEP(locationType); KEEP(locationFlags); KEEP(locationState);
  KEEP(activeChallengeMap); KEEP(partyModeFlag); KEEP(bitsA); KEEP(bitsB); KEEP(bitsAltA);
  KEEP(bitsAltB); KEEP(bitsC); KEEP(flagBits); KEEP(missionId); KEEP(mapOwner);
#undef KEEP
  // Handing this back to MapTagSetServices restores the earlier state.
  return previous;
}

const MapTagServices *MapTagDefaultServices() {
  return &DEFAULTS;
}

// Refers to the live table, so a reference that is kept sees later installations too.
const MapTagServices &MapTagSvc() {
  return s_svc;
}

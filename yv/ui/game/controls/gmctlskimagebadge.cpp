// The requirement badges of a skill image: the failed-requirements cover,
// the combo the skill provides, and the combo or weapon it requires.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/frame/frcontent.h"
#include "yv/ui/game/controls/gmctlskimage_internal.h"

namespace {

// Draws a cover over a skill whose requirements fail, and up to two small badges on its picture.
// Each frame's record holds the requirements; GM_CTL_SKILL_EFFECT_MSG_SET + 1 replaces them and
// invalidates the content, and the next draw turns them into rectangles through
// GmCtlSkillBadgeLayout. The image lists are shared by the whole class, so they are loaded at
// class init and closed at class shutdown.
constexpr uint32_t BADGE_LAYER = 5;
constexpr uint32_t PROVIDED_COMBOS = 6, REQUIRED_COMBOS = 5, WEAPONS = 9;

// One image list to load. Its position in ART is also its index in sm_imageLists and the art value
// of a badge, so the order of the entries matters.
struct BadgeArt {
  uint32_t fileId;
  uint32_t imageWidth, imageHeight, artWidth, artHeight, count;
};
// By GM_CTL_SKILL_BADGE_*, then the failed cover.
const BadgeArt ART[4] = {
    {164476, 32, 32, 128, 64, PROVIDED_COMBOS},
    {164477, 32, 32, 128, 64, PROVIDED_COMBOS},
    {158160, 21, 64, 128, 128, WEAPONS},
    {158162, 56, 56, 64, 64, 1},
};
constexpr uint32_t ART_FAILED = 3;

// Images of the art by index.
const uint32_t PROVIDED_IMAGE[PROVIDED_COMBOS] = {3, 0, 1, 2, 4, 5};
// One entry shorter than the provided table: 5 is valid there and out of range here.
const uint32_t REQUIRED_IMAGE[REQUIRED_COMBOS] = {3, 0, 1, 2, 4};
const uint32_t WEAPON_IMAGE[WEAPONS] = {3, 0, 4, 2, 5, 7, 8, 6, 1};

HFrameImageList sm_imageLists[4];

// An index past the table asserts and then falls back to image 0, so the array is not read out of
// bounds.
uint32_t Image(const uint32_t *table, uint32_t count, uint32_t index) {
  ASSERT_MSG(index < count, "No valid case for switch variable");
  return index < count ? table[index] : 0;
}

struct Requirements {
  uint32_t m_frameId = 0;
  // A new record counts as failed, so the cover shows until a message clears the flag.
  GmCtlSkillRequirements req = {GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE,
                                GM_CTL_SKILL_WEAPON_NONE, 1};
};

void Draw(Requirements *r, const FrameDrawRec *draw) {
  // The cover lies on layer 0 and the badges on BADGE_LAYER, with separate dirty bits, so one can
  // be redrawn without the other.
  if ((draw->dirtyLayers & 1) && r->req.failed && sm_imageLists[ART_FAILED])
    FrameContentAddImage(r->m_frameId, draw->frameRect, sm_imageLists[ART_FAILED], 0, 0, nullptr);
  if (!(draw->dirtyLayers & (1u << BADGE_LAYER)))
    return;
  GmCtlSkillBadge badges[2];
  uint32_t count = GmCtlSkillBadgeLayout(r->req, draw->frameRect, badges);
  for (uint32_t i = 0; i < count; ++i) {
    if (HFrameImageList list = sm_imageLists[badges[i].art])
      FrameContentAddImage(r->m_frameId, badges[i].rect, list, badges[i].image, BADGE_LAYER,
                           nullptr);
  }
}

}  // namespace

// The weapon badge is tall and stands at the left edge where the required
// combo would be: it wins.
uint32_t GmCtlSkillBadgeLayout(const GmCtlSkillRequirements &req, const FrameRect &rect,
                               GmCtlSkillBadge out[2]) {
  // The fractions match the image sizes in ART for a 56 x 56 rect at the origin: 4/7 gives a 32 x
  // 32 combo badge, and 0.375 by 8/7 gives a 21 x 64 weapon badge reaching from y -8 to 56.
  float width = rect.x1 - rect.x0, height = rect.y1 - rect.y0;
  uint32_t count = 0;
  if (req.provided != GM_CTL_SKILL_COMBO_NONE)
    out[count++] = {GM_CTL_SKILL_BADGE_PROVIDED,
                    Image(PROVIDED_IMAGE, PROVIDED_COMBOS, req.provided),
                    {rect.x1 - width * 4 / 7, rect.y1 - height * 4 / 7, rect.x1, rect.y1}};
  // Weapon and required combo exclude each other, which keeps the count within the two entries of
  // out.
  if (req.weapon != GM_CTL_SKILL_WEAPON_NONE)
    out[count++] = {GM_CTL_SKILL_BADGE_WEAPON, Image(WEAPON_IMAGE, WEAPONS, req.weapon),
                    {0, rect.y1 - height * 8 / 7, width * 0.375f, rect.y1}};
  else if (req.required != GM_CTL_SKILL_COMBO_NONE)
    out[count++] = {GM_CTL_SKILL_BADGE_REQUIRED,
                    Image(REQUIRED_IMAGE, REQUIRED_COMBOS, req.required),
                    {0, rect.y1 - height * 4 / 7, width * 4 / 7, rect.y1}};
  return count;
}

GmCtlSkillRequirements GmCtlSkillRequirementsGet(uint32_t badgeFrame) {
  // Unlike a new record this starts with failed at 0, so a frame that does not answer reads as
  // having no requirements.
  GmCtlSkillRequirements req = {GM_CTL_SKILL_COMBO_NONE, GM_CTL_SKILL_COMBO_NONE,
                                GM_CTL_SKILL_WEAPON_NONE, 0};
  FrameSendMessage(badgeFrame, GM_CTL_SKILL_EFFECT_MSG_QUERY, nullptr, &req);
  return req;
}

int32_t GmCtlSkillRequirementsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      for (uint32_t i = 0; i < 4; ++i) {
        const BadgeArt &a = ART[i];
        ASSERT_MSG(!sm_imageLists[i], "!sm_imageList");
        sm_imageLists[i] =
            GmCtlSkillEffectArt(a.fileId, Coord2u(a.imageWidth, a.imageHeight),
                                Coord2u(a.artWidth, a.artHeight), a.count);
      }
      break;
    case FRAME_MSG_CLASS_SHUTDOWN:
      for (HFrameImageList &list : sm_imageLists) {
        ASSERT_MSG(list, "sm_imageList");
        HandleCloseSafe(list);
        list = nullptr;
      }
      break;
    case FRAME_MSG_CREATE:
      if (auto *r = CtlRecordCreate<Requirements>(hdr))
        r->m_frameId = hdr->frameId;
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Requirements>(hdr);
      break;
    case FRAME_MSG_DRAW:
      if (auto *r = CtlRecordGet<Requirements>(hdr); r && param)
        Draw(r, (const FrameDrawRec *)param);
      break;
    case GM_CTL_SKILL_EFFECT_MSG_QUERY:
      if (auto *r = CtlRecordGet<Requirements>(hdr); r && extra)
        *(GmCtlSkillRequirements *)extra = r->req;
      return 1;
    // In this class the message reads: it writes the failed flag to extra and ignores param.
    case GM_CTL_SKILL_EFFECT_MSG_SET: {
      auto *r = CtlRecordGet<Requirements>(hdr);
      ASSERT_MSG(r, "ptr");
      ASSERT_MSG(extra, "requirementsFailed");
      if (r && extra)
        *(uint32_t *)extra = r->req.failed;
      return 1;
    }
    // Takes the new requirements in param and reports through extra whether they differ from the
    // old ones. Without a record or param, extra is left untouched.
    case GM_CTL_SKILL_EFFECT_MSG_SET + 1: {
      auto *r = CtlRecordGet<Requirements>(hdr);
      ASSERT_MSG(r, "ptr");
      auto *msg = (const GmCtlSkillRequirements *)param;
      if (!r || !msg)
        return 1;
      ASSERT_MSG(msg->weapon <= GM_CTL_SKILL_WEAPON_NONE,
                 "msg.requiredWeaponType <= SKILL_STIPULATIONS_WEAPON_TYPES");
      GmCtlSkillRequirements next = *msg;
      // Folds a nonzero flag to 1, so that going from 1 to 2 does not count as a change.
      next.failed = next.failed != 0;
      bool changed = next.provided != r->req.provided || next.required != r->req.required ||
                     next.weapon != r->req.weapon || next.failed != r->req.failed;
      if (changed) {
        r->req = next;
        FrameContentInvalidate(hdr->frameId);
      }
      if (extra)
        *(uint32_t *)extra = changed;
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The unlock blurb: an item of the view's "UnlockBlurb" queue telling the
// player that a hero, a reward, a mission or a skill became available.
#include <algorithm>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "yv/account/cli/acctcli.h"
#include "yv/composite/cpsapi.h"
#include "yv/const/const.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uiplacement.h"
#include "yv/ui/game/controls/gmctlskimage.h"
#include "yv/ui/game/gmapi.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/game/gmnotice.h"
#include "yv/ui/game/gmnotice_internal.h"
#include "yv/ui/game/gmskhelpers.h"

namespace {

enum : uint32_t {
  BLURB_TITLE_STYLE = 0x80300,
  BLURB_DESCRIPTION_STYLE = 0x300,
  BLURB_TITLE_FONT = 9,
  BLURB_NAME_FONT = 8,
  BLURB_DESCRIPTION_FONT = 0,
  BLURB_NAME_COLOR = 0xffffeab8,
  BLURB_PICTURE_STYLE = 0x2000,
  BLURB_DOLL_STYLE = 0xd000,
  BLURB_MISSION_STYLE = 0x2000,
  PICTURE_TEX_OP = 7,
  PICTURE_LAYER_FLAGS = 18,
  PICTURE_MATERIAL_FLAGS = 992,
};
// The display timer gets the read time plus one second, so with this floor a blurb stays up for at
// least 6 + 1 = 7 seconds.
constexpr float BLURB_MIN_READ_SECONDS = 6;
constexpr float BLURB_ICON = 64, BLURB_PICTURE_WIDTH = 52;
constexpr float BLURB_ICON_GAP = 8, BLURB_NAME_GAP = 2, BLURB_MIN_TEXT_WIDTH = 200;

// Title and chat line of each kind.
constexpr uint32_t TITLE_TEXTS[] = {55785, 1154, 1155, 1156};
// Like the titles, indexed by unlock kind, so a kind must be checked against GM_UNLOCK_SKILL
// before it is used here. The three parallel tables need one entry per kind, in the order of the
// GM_UNLOCK values.
constexpr uint32_t CHAT_TEXTS[] = {55786, 1157, 1158, 1159};
// Ordered by kind, not by child code: kind 0 (hero) gives the doll, which is child 1, and kind 1
// (reward) gives the picture, which is child 0.
constexpr int32_t ICON_CHILDREN[] = {GM_BLURB_CHILD_DOLL, GM_BLURB_CHILD_PICTURE,
                                     GM_BLURB_CHILD_MISSION, GM_BLURB_CHILD_SKILL};

// State of one blurb, kept from create to destroy. Two events must both have happened before it
// starts: the queue shows it, and its read time is known. They can come in either order, and
// whichever comes second calls BlurbStart. Neither the record nor its texts are kept here; the
// child frames hold what is needed later.
struct Blurb {
  uint32_t m_frameId = 0;
  // Zero means not known yet. It is set once, to BLURB_MIN_READ_SECONDS or more, either at
  // creation or when the description is decoded.
  float m_readSeconds = 0;
  // Indexes the title, chat and icon tables, so it is assigned only after the range check in
  // BlurbCreate.
  uint32_t m_kind = 0;
  // Set when there is nothing to show. The frame then has no texts to lay out or measure, and it
  // leaves the queue when its turn comes.
  bool m_empty = false;
};

// Reads the record as plain 32-bit words with no length check; the kind decides how many there
// must be. A hero record is read up to word 3, mission and skill records only at word 0.
uint32_t Word(const void *record, uint32_t i) {
  return ((const uint32_t *)record)[i];
}

// What the kind shows: coded name and description (either may be null).
struct BlurbTexts {
  const char16_t *name = nullptr;
  const char16_t *description = nullptr;
};

uint32_t MakeText(uint32_t frame, int32_t code, uint32_t style, int32_t font,
                  const char16_t *coded) {
  uint32_t text = FrameCreate(frame, style, code, CtlTextMlProc, (void *)coded, nullptr);
  FrameSetTextStyle(text, font);
  // The texts give up the mouse, so that a double click on them reaches the blurb, which handles
  // it in its own procedure.
  FrameSetMouseFlags(text, 0, ~0u);
  return text;
}

// The kind's icon and texts; false when the record names nothing we know.
bool BlurbContent(Blurb *b, const void *record, BlurbTexts *texts) {
  const uint32_t frame = b->m_frameId;
  switch (b->m_kind) {
    case GM_UNLOCK_HERO: {
      const uint32_t hero = Word(record, 0);
      // Ids come from the record, so each is checked before it indexes the constant tables.
      // Returning false makes BlurbCreate mark the blurb empty.
      if (hero >= HEROES)
        return false;
      const ConstHero *h = ConstHeroGet(hero);
      texts->name = TextEncodeId(h->name);
      texts->description = TextEncodeId(h->texts[1]);
      // The doll is made even when the record has no model files, so the icon column still has its
      // child and the layout does not change.
      uint32_t doll = FrameCreate(frame, BLURB_DOLL_STYLE, GM_BLURB_CHILD_DOLL, GmDollProc,
                                  nullptr, nullptr);
      const uint32_t modelFile = Word(record, 2), geometryFile = Word(record, 3);
      if (modelFile && geometryFile) {
        const float origin[3] = {0, 0, 0};
        HModel model = nullptr;
        float scale = 1;
        if (HComposite composite =
                CompositeCreateMonsterFromFiles(modelFile, geometryFile, origin, &model, &scale)) {
          GmDollComposite set = {composite};
          FrameSendMessage(doll, DOLL_MSG_SET_COMPOSITE, &set, nullptr);
          // The composite was created here, so this reference is closed once the doll has been
          // given it.
          HandleCloseSafe(composite);
        }
      }
      // BlurbCreate has already set the frame's opacity to 0, so the doll starts invisible too.
      // Later values reach it from the tick handler.
      float opacity = FrameGetOpacity(frame);
      FrameSendMessage(doll, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
      GmDollRotation rotation = {0, 0, 14};
      FrameSendMessage(doll, DOLL_MSG_SET_ROTATION, &rotation, nullptr);
      GmDollCamera camera = {3, 1};
      FrameSendMessage(doll, DOLL_MSG_SET_CAMERA, &camera, nullptr);
      // The model fades with the blurb.
      FrameRegisterMessage(frame, FRAME_MSG_TICK);
      return true;
    }
    case GM_UNLOCK_REWARD: {
      auto *notice = (const AccountCliPvpUnlockNotice *)record;
      texts->name = notice->text;
      // A zero key means the reward has no picture. The image child is then made with a null
      // material and still takes its 52 by 64 place.
      HGrTexture texture = notice->itemKey ? CompositeLoadUiTexture(notice->itemKey) : nullptr;
      HGrMaterial material = nullptr;
      if (texture) {
        const uint32_t op = PICTURE_TEX_OP, flags = PICTURE_LAYER_FLAGS;
        material =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, PICTURE_MATERIAL_FLAGS, 0);
        HandleCloseSafe(texture);
      }
      CtlImgImage image = {material, {0, 0}, {1, 1}, {BLURB_PICTURE_WIDTH, BLURB_ICON}};
      FrameCreate(frame, BLURB_PICTURE_STYLE, GM_BLURB_CHILD_PICTURE, CtlImgProc, &image, nullptr);
      HandleCloseSafe(material);
      return true;
    }
    case GM_UNLOCK_MISSION: {
      const uint32_t mission = Word(record, 0);
      if (mission >= MISSIONS)
        return false;
      const ConstMissionClientData *data = ConstMissionGetClientData(mission);
      texts->name = TextEncodeId(data->words[29]);
      texts->description = TextEncodeId(data->words[30]);
      // The mission's picture control is not in this build: its place
      // stays empty.
      FrameCreate(frame, BLURB_MISSION_STYLE, GM_BLURB_CHILD_MISSION, FrameDefProc, nullptr,
                  nullptr);
      return true;
    }
    case GM_UNLOCK_SKILL: {
      const uint32_t skill = Word(record, 0);
      // Zero is refused along with the ids past the table, as it stands for no skill.
      if (!skill || skill >= SKILLS)
        return false;
      texts->name = TextEncodeId(ConstSkillGet(skill)->name);
      texts->description = GmSkillGetDescriptionRange(skill);
      uint32_t icon =
          FrameCreate(frame, 0, GM_BLURB_CHILD_SKILL, GmCtlSkillImageProc, nullptr, nullptr);
      FrameSendMessage(icon, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL, (void *)(uintptr_t)skill, nullptr);
      return true;
    }
    default:
      return false;
  }
}

// Builds the children while the blurb is still hidden. Bad input does not destroy the frame here:
// it is only marked empty, and the shown message later makes it leave the queue.
void BlurbCreate(Blurb *b, const GmUnlock *unlock) {
  const uint32_t frame = b->m_frameId;
  FrameSetOpacity(frame, 0);
  BlurbTexts texts;
  // Server data: a kind or record we cannot show is left out.
  if (!unlock || !unlock->record || unlock->kind > GM_UNLOCK_SKILL) {
    LogMsgA(2, "unlock blurb: kind %u without a record we know", unlock ? unlock->kind : 0u);
    b->m_empty = true;
    return;
  }
  b->m_kind = unlock->kind;
  // The kind's texts are coded in the text module's scratch: the children
  // copy them as they are made.
  if (!BlurbContent(b, unlock->record, &texts)) {
    LogMsgA(2, "unlock blurb: kind %u names nothing known", b->m_kind);
    FrameDestroyChildren(frame);
    b->m_empty = true;
    return;
  }
  const char16_t *name = texts.name, *description = texts.description;
  // An empty description is treated like a missing one, so both take the fixed read time below.
  if (description && !description[0])
    description = nullptr;
  MakeText(frame, GM_BLURB_CHILD_TITLE, BLURB_TITLE_STYLE, BLURB_TITLE_FONT,
           TextEncodeId(TITLE_TEXTS[b->m_kind]));
  uint32_t nameText =
      MakeText(frame, GM_BLURB_CHILD_NAME, BLURB_TITLE_STYLE, BLURB_NAME_FONT, name);
  CtlTextMlSetColor(nameText, BLURB_NAME_COLOR);
  FrameSetUserData(nameText, b->m_kind);
  MakeText(frame, GM_BLURB_CHILD_DESCRIPTION, BLURB_DESCRIPTION_STYLE, BLURB_DESCRIPTION_FONT,
           description);
  // With no description there is no decoded text to measure, so the read time is fixed now. Left
  // at zero, it would keep the shown message from starting the blurb. Rewards take this path, as
  // they never set a description.
  if (!description)
    b->m_readSeconds = BLURB_MIN_READ_SECONDS;
}

// Fades in, arms the timer and writes the chat line. Needs the read time to be set and the blurb
// to be the shown one. BlurbDecoded and the shown message each start it only if the other
// condition is already met, so one showing gives one chat line.
void BlurbStart(Blurb *b) {
  const uint32_t frame = b->m_frameId;
  FrameKillTimer(frame, GM_NOTICE_TIMER);
  FrameFadeOpacity(frame, 0, 1, GM_NOTICE_FADE_SECONDS, 0);
  // The extra second covers the fade-in: a read time of 6 gives a timer of 7 seconds, the first of
  // which is spent fading in.
  FrameSetTimer(frame, GM_NOTICE_TIMER, b->m_readSeconds + 1);
  // The coded name is fetched back from its child, because the text it was created from was in
  // scratch memory and may be overwritten by now. The array must outlive the line built from it.
  TArray<char16_t> name;
  if (uint32_t nameText = FrameGetChild(frame, GM_BLURB_CHILD_NAME))
    FrameSendMessage(nameText, CTLML_MSG_GET_CODED_TEXT, nullptr, &name);
  // Without a name the chat line is encoded with no argument rather than with an empty one.
  const char16_t *coded = name.Count() && name[0] ? name.Ptr() : nullptr;
  const char16_t *line = coded ? TextEncodeIdArgs(CHAT_TEXTS[b->m_kind], TEXT_PARAM_CODED_FIRST,
                                                  coded, 0u)
                               : TextEncodeId(CHAT_TEXTS[b->m_kind]);
  GmNoticeSvc().displayText(GM_BLURB_CHAT_CHANNEL, line);
  // The chat call runs code outside the blurb, so the frame is checked again before it is used.
  if (FrameIsValid(frame))
    FrameActivate(frame);
}

// Sets the read time from the description's first decoding. Notices from other children are
// ignored, and so are later decodings, since a second start would restart the fade and repeat the
// chat line.
void BlurbDecoded(Blurb *b, const FrameNotifyRec *rec) {
  if (!rec || rec->childCode != GM_BLURB_CHILD_DESCRIPTION ||
      rec->notifyId != CTLML_NOTIFY_DECODED || b->m_readSeconds != 0)
    return;
  TArray<char16_t> text;
  CtlTextMlGetText(rec->childId, &text);
  // A description that reads in 4 seconds is raised to 6; one that reads in 8.5 keeps that and
  // shows for 9.5.
  b->m_readSeconds =
      std::max(GmTextGetReadSeconds(text.Count() ? text.Ptr() : u""), BLURB_MIN_READ_SECONDS);
  // If the blurb is still waiting in the queue, only the time is stored and the shown message
  // starts it later.
  if (GmNoticeIsShown(b->m_frameId))
    BlurbStart(b);
}

// Gives the size by kind even when the child does not exist, so measuring can reserve the column
// without it. Returns 0 for a missing child.
uint32_t BlurbIcon(const Blurb *b, FramePoint *size) {
  *size = {b->m_kind == GM_UNLOCK_REWARD ? BLURB_PICTURE_WIDTH : BLURB_ICON, BLURB_ICON};
  return FrameGetChild(b->m_frameId, ICON_CHILDREN[b->m_kind]);
}

// Places the children from what is left of the client area: each placement takes its part from m
// and the next one uses the rest. With a 64 wide icon and the gap of 8 the texts begin at x = 72,
// for a reward at 52 + 8 = 60. BlurbMeasure adds up the same gaps, so a change here must be made
// there too.
void BlurbLayout(Blurb *b, const FrameLayoutRec *layout) {
  const uint32_t frame = b->m_frameId;
  FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
  FramePoint iconSize = {};
  if (uint32_t icon = BlurbIcon(b, &iconSize)) {
    FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                     FrameMarginsParams::INPUT_HEIGHT_FIXED,
                                 iconSize.x, iconSize.y, 0, 0, 0, 0};
    FrameMarginsPlace(icon, FRAME_MARGINS_USE_WIDTH | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, &m,
                      &params);
  }
  FrameMarginsShrink(BLURB_ICON_GAP, FRAME_MARGINS_LEFT, &m);
  const uint32_t line = FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_TOP;
  if (uint32_t title = FrameGetChild(frame, GM_BLURB_CHILD_TITLE))
    FrameMarginsPlace(title, line, &m, nullptr);
  FrameMarginsShrink(BLURB_NAME_GAP, FRAME_MARGINS_TOP, &m);
  if (uint32_t name = FrameGetChild(frame, GM_BLURB_CHILD_NAME))
    FrameMarginsPlace(name, line, &m, nullptr);
  // One line of the frame's own font separates the name from the description, which fills the
  // remaining area.
  FrameMarginsShrink(FrameGetFontHeight(frame), FRAME_MARGINS_TOP, &m);
  if (uint32_t description = FrameGetChild(frame, GM_BLURB_CHILD_DESCRIPTION))
    FrameMarginsPlace(description, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &m,
                      nullptr);
}

// A missing child measures as 0 by 0.
FramePoint Measured(uint32_t frame, int32_t code, float width) {
  FramePoint size = {};
  if (uint32_t child = FrameGetChild(frame, code))
    FrameMeasure(&size, child, {width, 0});
  return size;
}

// The description is measured last, as its wrapping width depends on the title and name. With a
// title of 120 and a name of 90 it wraps at the minimum of 200; if it then needs 180, the width is
// 180 + 64 + 8 = 252. The minimum only sets the wrapping width and does not widen the result.
FramePoint BlurbMeasure(Blurb *b, const FrameMeasureRec *rec) {
  const uint32_t frame = b->m_frameId;
  FramePoint iconSize = {};
  BlurbIcon(b, &iconSize);
  const FramePoint title = Measured(frame, GM_BLURB_CHILD_TITLE, rec->availWidth);
  const FramePoint name = Measured(frame, GM_BLURB_CHILD_NAME, rec->availWidth);
  const float textWidth = std::max(BLURB_MIN_TEXT_WIDTH, std::max(title.x, name.x));
  const FramePoint description = Measured(frame, GM_BLURB_CHILD_DESCRIPTION, textWidth);
  const float w = std::max({title.x, name.x, description.x}) + iconSize.x + BLURB_ICON_GAP;
  const float h = std::max(iconSize.y, title.y + name.y + BLURB_NAME_GAP +
                                           FrameGetFontHeight(frame) + description.y);
  return {w, h};
}

}  // namespace

// Messages that break out of the switch also go on to FrameDefProc; those that return 1 are
// finished here.
int32_t GmUnlockBlurbProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      if (Blurb *b = CtlRecordCreate<Blurb>(hdr)) {
        b->m_frameId = frame;
        // The message parameter points to the create argument, which is itself a pointer, hence
        // the double indirection.
        BlurbCreate(b, param ? *(const GmUnlock **)param : nullptr);
      }
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Blurb>(hdr);
      break;
    case FRAME_MSG_MOUSE_DOWN:
      // A double click puts the blurb away; the queue hears of it and
      // shows the next notice.
      if (auto *mouse = (const FrameMouseMsg *)param;
          mouse && mouse->button == 0 && (mouse->doubleClick & 1) && mouse->inside) {
        FrameDestroy(frame);
        // Returns at once, since the frame no longer exists and must not reach FrameDefProc.
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      if (Blurb *b = CtlRecordGet<Blurb>(hdr))
        BlurbDecoded(b, (const FrameNotifyRec *)param);
      break;
    case FRAME_MSG_LAYOUT:
      // An empty blurb is left to the default handling, here and when measuring.
      if (Blurb *b = CtlRecordGet<Blurb>(hdr); b && param && !b->m_empty) {
        BlurbLayout(b, (const FrameLayoutRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired)
        if (Blurb *b = CtlRecordGet<Blurb>(hdr); b && !b->m_empty) {
          *rec->desired = BlurbMeasure(b, rec);
          return 1;
        }
      break;
    case FRAME_MSG_TICK:
      // Only hero blurbs register for ticks. The doll gets its opacity by message, so the current
      // value is sent again on each tick while the frame fades in or out.
      if (uint32_t doll = FrameGetChild(frame, GM_BLURB_CHILD_DOLL)) {
        float opacity = FrameGetOpacity(frame);
        FrameSendMessage(doll, DOLL_MSG_SET_OPACITY, &opacity, nullptr);
      }
      break;
    case FRAME_MSG_TIMER:
      GmNoticeTimer(frame, (const FrameTimerMsg *)param);
      break;
    case UI_FRAME_QUEUE_ITEM_SHOWN:
      // Three cases: an empty blurb leaves the queue, one with a known read time starts now, and
      // one whose description is not yet decoded stays transparent until BlurbDecoded starts it.
      if (Blurb *b = CtlRecordGet<Blurb>(hdr)) {
        if (b->m_empty)
          GmNoticeDropEmpty(frame);
        else if (b->m_readSeconds != 0)
          BlurbStart(b);
      }
      return 1;
    case UI_FRAME_QUEUE_ITEM_HIDE_QUERY:
      GmNoticeWithdraw(frame, extra);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

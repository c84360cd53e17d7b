// The cinematic effects of the game view.
#include "yv/ui/game/gmcine.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grbuild.h"
#include "engine/gr/grmat.h"
#include "engine/text/text.h"
#include "net/msg/msgcodec.h"
#include "yv/cinematic/cinescript.h"
#include "yv/cinematic/cli/cinecli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcproto.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmview.h"

namespace {

// STYLE_START_BLACK is tested on the effects frame itself; the other styles are given to the
// children it creates.
enum : uint32_t {
  STYLE_START_BLACK = 0x1000,
  STYLE_SKIP_BUTTON = 0x222100,
  STYLE_SKIP_COUNT = 257,
  STYLE_SUBTITLE = 256,
  STYLE_BAR = 256,
  STYLE_FADE = 128,
  STYLE_TITLE_CARD = 0,

  KEY_TOGGLE_BARS = 66,
  KEY_TOGGLE_BARS_FLAGS = KEY_FLAG_PRIORITY | KEY_FLAG_CTRL | KEY_FLAG_SHIFT,
  // Compared for equality, so Ctrl+Shift with Alt held as well does not toggle the bars.
  MODIFIERS_CTRL_SHIFT = 6,
  NOTIFY_CLICKED = FRAME_NOTIFY_EX,

  TIMER_SUBTITLE = 0,
  TEXT_SKIP = 755,
  TEXT_SKIP_COUNT = 756,
  TEXT_TITLE = 47340,
  TEXT_TITLE_SUB = 47341,
  SUBTITLE_TEXT_STYLE = 11,
  SUBTITLE_FORMAT = 16,

  COLOR_BLACK = 0xff000000,
  TEX_OP_BLEND = 7,
  FADE_LAYER_FLAGS = 18,
  UI_MATERIAL_FLAGS = 0x3e0,
};
// Higher values lie in front: the texts stay readable on the bars, and the fade at -1 stays behind
// both, so a black screen does not hide the skip button or a subtitle.
constexpr int32_t SORT_TEXTS = 2, SORT_BARS = 1, SORT_FADE = -1;
constexpr float END_FADE_SECONDS = 0.5f;
// In seconds, so more than 83 minutes: the standard card is meant to last until OnEnd removes it.
constexpr float TITLE_CARD_SECONDS = 5000.0f;
constexpr float SUBTITLE_WIDTH = 0.8f;

// One per effects frame, made on create, kept in *hdr->param and deleted on destroy. What is on
// screen is not recorded here: the methods ask FrameGetChild whether a child exists.
struct Effects {
  uint32_t frameId;
  uintptr_t titleFlag;  // the start message's own title, 0 for none
};

// Owns the texts that card's two pointers refer to. Do not copy or move one: the pointers would
// still lead to the old object's strings.
struct TitleCard {
  std::u16string title, subtitle;
  GmCinematicTitleCard card;
};

const GmCinematicServices DEFAULT_SERVICES = {MissionCliIsPrivileged, CinematicCliRequestSkip};
// Never null, since the setter swaps null for the defaults; callers use it unchecked.
const GmCinematicServices *s_services = &DEFAULT_SERVICES;

// The cinematic's messages carry arrays of message words.
uint32_t Word(const void *param, uint32_t index) {
  // Needs a non-null param with at least index + 1 words; the handlers test for null first. A word
  // is wide enough for a pointer, and the cast keeps its low 32 bits.
  MsgFieldValue value;
  memcpy(&value, (const uint8_t *)param + sizeof value * index, sizeof value);
  return (uint32_t)value;
}
// Here the word is itself a pointer to the sender's string, borrowed and not copied.
const char16_t *Text(const void *param, uint32_t index) {
  MsgFieldValue value;
  memcpy(&value, (const uint8_t *)param + sizeof value * index, sizeof value);
  return (const char16_t *)value;
}
// The fade messages carry a float's bits, so 0x3e800000 reads as 0.25. Subtitle and title card
// times are whole milliseconds instead and go through Word and a division by 1000.
float Seconds(const void *param, uint32_t index) {
  return std::bit_cast<float>(Word(param, index));
}

// Until the labels module draws title cards, the card is a frame that keeps
// its record and draws nothing.
int32_t TitleCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    FrameSetMouseFlags(hdr->frameId, 0, ~0u);
    // On create, param points at the pointer given to FrameCreate, hence the double indirection.
    const auto *card = param ? *(const GmCinematicTitleCard *const *)param : nullptr;
    if (card && hdr->param && !*hdr->param) {
      // Copies both strings, because the caller's are borrowed and the card outlives the call. A
      // null text becomes an empty one.
      auto *t = new TitleCard{card->codedTitle ? card->codedTitle : u"",
                              card->codedSubtitle ? card->codedSubtitle : u"", *card};
      // Redirected only once the strings sit in their final object, as a short string's characters
      // can live inside it.
      t->card.codedTitle = t->title.c_str();
      t->card.codedSubtitle = t->subtitle.c_str();
      *hdr->param = t;
    }
  } else if (hdr->msgId == FRAME_MSG_DESTROY && hdr->param) {
    delete (TitleCard *)*hdr->param;
    *hdr->param = nullptr;
  } else if (hdr->msgId == FRAME_MSG_EX && hdr->param && *hdr->param && extra) {
    *(GmCinematicTitleCard *)extra = ((const TitleCard *)*hdr->param)->card;
    // GmCinematicGetTitleCard takes exactly 1 as success. The pointers it hands out belong to this
    // card and end with it.
    return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

// Replaces any card already shown. The card argument need only live until FrameCreate returns,
// since TitleCardProc copies it.
void ShowTitleCard(uint32_t frame, const GmCinematicTitleCard &card) {
  GmViewDestroyAllChildren(frame, GM_CINE_CHILD_TITLE_CARD);
  FrameCreate(frame, STYLE_TITLE_CARD, GM_CINE_CHILD_TITLE_CARD, TitleCardProc, (void *)&card,
              nullptr);
}

// Returns a new handle, which the caller must close.
HGrMaterial BarMaterial() {
  return GrBuildSolidMaterial(COLOR_BLACK, UI_MATERIAL_FLAGS, 0);
}

// A null material is allowed: ColourFade creates its image bare and sets the material afterwards.
uint32_t CreateImage(uint32_t frame, int32_t code, uint32_t style, HGrMaterial material) {
  CtlImgImage image = {material, {0, 0}, {1, 1}, {1, 1}};
  return FrameCreate(frame, style, code, CtlImgProc, &image, nullptr);
}

// The bottom bar alone tells whether the bars are on, so the two must be created and destroyed
// together. Asking for the state they are already in does nothing, which lets start, end, message
// and key all call this freely.
void ShowBars(uint32_t frame, bool show) {
  uint32_t bottom = FrameGetChild(frame, GM_CINE_CHILD_IMAGE_BAR_BOTTOM);
  if (!show) {
    if (!bottom)
      return;
    FrameDestroy(bottom);
    uint32_t barTopFrameId = FrameGetChild(frame, GM_CINE_CHILD_IMAGE_BAR_TOP);
    ASSERT_MSG(barTopFrameId, "barTopFrameId");
    if (barTopFrameId)
      FrameDestroy(barTopFrameId);
    return;
  }
  if (bottom)
    return;
  HGrMaterial material = BarMaterial();
  if (uint32_t bar = CreateImage(frame, GM_CINE_CHILD_IMAGE_BAR_BOTTOM, STYLE_BAR, material))
    FrameSetZOrder(bar, SORT_BARS);
  ASSERT_MSG(!FrameGetChild(frame, GM_CINE_CHILD_IMAGE_BAR_TOP),
             "!FrameGetChild(m_frameId, CHILD_IMAGE_BAR_TOP)");
  if (uint32_t bar = CreateImage(frame, GM_CINE_CHILD_IMAGE_BAR_TOP, STYLE_BAR, material))
    FrameSetZOrder(bar, SORT_BARS);
  // One handle serves both images and is closed once, after the second is created.
  HandleCloseSafe(material);
  // The new images get their rectangles in OnLayout, so a layout has to be asked for.
  FrameInvalidateLayout(frame);
}

// Covers the frame with a colour, reusing the fade image if there is one and rebuilding its
// material, since colour and operation may differ each time.
void ColourFade(uint32_t frame, uint32_t color, uint32_t texOp, float seconds) {
  uint32_t image = FrameGetChild(frame, GM_CINE_CHILD_IMAGE_FADE);
  if (!image) {
    image = CreateImage(frame, GM_CINE_CHILD_IMAGE_FADE, STYLE_FADE, nullptr);
    if (!image)
      return;
    // Starts invisible so that the colour does not flash up before the fade begins.
    FrameSetOpacity(image, 0);
    FrameSetZOrder(image, SORT_FADE);
  }
  HGrTexture texture = GrBuildSolidTexture(color);
  const uint32_t layerFlags = FADE_LAYER_FLAGS;
  HGrMaterial material = GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr,
                                          UI_MATERIAL_FLAGS, 0);
  HandleCloseSafe(texture);
  CtlImgSetImage(image, material, {0, 0}, {1, 1}, {1, 1});
  HandleCloseSafe(material);
  // With a positive time the colour fades in from 0 to 1. Zero, a negative value or NaN takes the
  // other branch and makes it opaque at once.
  if (seconds > 0)
    FrameFadeOpacity(image, 0, 1, seconds, 0);
  else
    FrameFadeOpacity(image, 1, 1, 0, FRAME_FADE_FROM_SOURCE);
}

// Uncovers the picture; the flag destroys the image when the fade is over. Without a fade image
// nothing happens, so OnEnd can call this for cinematics that never went black.
void FadeBack(uint32_t frame, float seconds) {
  if (uint32_t image = FrameGetChild(frame, GM_CINE_CHILD_IMAGE_FADE))
    FrameFadeOpacity(image, 1, 0, seconds, FRAME_FADE_DESTROY);
}

void RemoveSubtitle(uint32_t frame) {
  GmViewDestroyAllChildren(frame, GM_CINE_CHILD_SUBTITLE);
  // The timer belongs to the effects frame, so destroying the subtitle does not stop it. Left
  // running, a 1000 ms line's timer would cut off a second line sent at 800 ms after only 200 ms.
  FrameKillTimer(frame, TIMER_SUBTITLE);
}

void BindKeys(uint32_t frame) {
  if (s_services->privileged())
    FrameRegisterKey(frame, KEY_TOGGLE_BARS, KEY_TOGGLE_BARS_FLAGS);
}

void OnCreate(Effects *e) {
  uint32_t frame = e->frameId;
  FrameSetMouseFlags(frame, 0, ~0u);
  BindKeys(frame);
  // The black set here stays until a fade message or the end of a cinematic takes it away.
  if (FrameTestStyles(frame, STYLE_START_BLACK))
    ColourFade(frame, COLOR_BLACK, TEX_OP_BLEND, 0);
  // A message needs both an entry here, to be delivered to the frame, and a case in OnUiMessage,
  // to be acted on.
  static const uint32_t MESSAGES[] = {
      UI_MSG_CINE_NOTIFY, UI_MSG_CINE_STARTED, UI_MSG_CINE_TEXT,   UI_MSG_CINE_TEXT_PAIR,
      UI_MSG_CINE_BARS,   UI_MSG_CINE_FLAGGED, UI_MSG_CINE_ENDED,  UI_MSG_CINE_FADE,
      UI_MSG_CINE_COLOUR_FADE, UI_MSG_MISSION_PLAYER_FLAGS};
  for (uint32_t msg : MESSAGES)
    FrameRegisterMessage(frame, msg);
}

// The server starts and ends cinematics: a start while one plays, or an
// end without one, is logged and ignored.
void OnStart(Effects *e, uintptr_t title) {
  uint32_t frame = e->frameId;
  // The skip button and its count stand for "a cinematic is playing"; there is no separate flag.
  if (FrameGetChild(frame, GM_CINE_CHILD_BUTTON_SKIP) ||
      FrameGetChild(frame, GM_CINE_CHILD_TEXT_SKIP_COUNT)) {
    LogMsgA(2, "cinematic effects: a cinematic started while one plays");
    return;
  }
  if (uint32_t skip = FrameCreate(frame, STYLE_SKIP_BUTTON, GM_CINE_CHILD_BUTTON_SKIP,
                                  UiCtlBtnProc, nullptr, nullptr)) {
    CtlBtnSetCodedText(skip, TextEncodeId(TEXT_SKIP));
    FrameSetZOrder(skip, SORT_TEXTS);
  }
  if (uint32_t count = FrameCreate(frame, STYLE_SKIP_COUNT, GM_CINE_CHILD_TEXT_SKIP_COUNT,
                                   CtlTextProc, nullptr, nullptr)) {
    // Hidden until OnSkipCount reports at least one player.
    FrameShow(count, false);
    FrameSetZOrder(count, SORT_TEXTS);
  }
  ShowBars(frame, true);
  // Without a title of its own the cinematic gets a black screen and the standard card. Otherwise
  // its card arrives later, by UI_MSG_CINE_TEXT_PAIR.
  if (!title) {
    ColourFade(frame, COLOR_BLACK, TEX_OP_BLEND, 0);
    ShowTitleCard(frame, {TextEncodeId(TEXT_TITLE), TextEncodeId(TEXT_TITLE_SUB), 0,
                          TITLE_CARD_SECONDS, -1});
  }
  // Kept for OnEnd. An ignored second start returns earlier and leaves the running cinematic's
  // value alone.
  e->titleFlag = title;
  FrameInvalidateLayout(frame);
}

void OnEnd(Effects *e) {
  uint32_t frame = e->frameId;
  uint32_t skipFrameId = FrameGetChild(frame, GM_CINE_CHILD_BUTTON_SKIP);
  uint32_t skipCountFrameId = FrameGetChild(frame, GM_CINE_CHILD_TEXT_SKIP_COUNT);
  if (!skipFrameId || !skipCountFrameId) {
    LogMsgA(2, "cinematic effects: a cinematic ended that had not started");
    return;
  }
  FrameDestroy(skipFrameId);
  FrameDestroy(skipCountFrameId);
  ShowBars(frame, false);
  RemoveSubtitle(frame);
  FadeBack(frame, END_FADE_SECONDS);
  // Only the standard card is removed here; one the cinematic brought itself stays up.
  if (!e->titleFlag)
    GmViewDestroyAllChildren(frame, GM_CINE_CHILD_TITLE_CARD);
}

void OnSkipCount(uint32_t frame, const void *param) {
  uint32_t child = FrameGetChild(frame, GM_CINE_CHILD_TEXT_SKIP_COUNT);
  if (!child || !param)
    return;
  uint32_t count = Word(param, 0), total = Word(param, 1);
  // A count of zero hides the text and leaves its old wording unchanged.
  FrameShow(child, count != 0);
  if (!count)
    return;
  TextWordArray text;
  // Arguments are pairs of a key and a value, ended by 0u: words {2, 5} fill the first number with
  // 2 and the second with 5. The text array holds the encoded result and must outlive the call.
  CtlTextSetCodedText(child, TextEncodeIdArgsInto(&text, TEXT_SKIP_COUNT, 1u, count, 2u, total, 0u));
  FrameInvalidateLayout(frame);
}

void OnSubtitle(uint32_t frame, const void *param) {
  // Comes before the null check, so a message without words simply clears the subtitle.
  RemoveSubtitle(frame);
  if (!param)
    return;
  uint32_t subtitle = FrameCreate(frame, STYLE_SUBTITLE, GM_CINE_CHILD_SUBTITLE, CtlTextMlProc,
                                  nullptr, nullptr);
  if (!subtitle)
    return;
  FrameSetTextStyle(subtitle, SUBTITLE_TEXT_STYLE);
  CtlTextMlSetFormat(subtitle, SUBTITLE_FORMAT);
  FrameSetZOrder(subtitle, SORT_TEXTS);
  CtlTextMlSetCodedText(subtitle, Text(param, 0));
  // The second word is in milliseconds: 10000 sets a timer of 10 seconds.
  FrameSetTimer(frame, TIMER_SUBTITLE, (float)Word(param, 1) / 1000.0f);
  FrameInvalidateLayout(frame);
}

void OnLayout(uint32_t frame, float width, float height) {
  FramePoint screen = {};
  FrameGetPlacement(0, nullptr, &screen, nullptr, nullptr);
  // The bar height comes from the whole screen, frame 0, and not from this frame's own size.
  float bar = GmCinematicBarHeight(screen.x, screen.y);
  for (int32_t code : {GM_CINE_CHILD_IMAGE_BAR_BOTTOM, GM_CINE_CHILD_IMAGE_BAR_TOP})
    if (uint32_t child = FrameGetChild(frame, code))
      FrameSetRect(child, {0, code == GM_CINE_CHILD_IMAGE_BAR_BOTTOM ? 0 : height - bar},
                   {width, bar});
  FramePoint size = {};
  if (uint32_t skip = FrameGetChild(frame, GM_CINE_CHILD_BUTTON_SKIP)) {
    FrameMeasure(&size, skip, {width, bar});
    // At its measured size, against the right end of the bottom bar.
    FrameSetRect(skip, {width - size.x, 0}, size);
  }
  if (uint32_t count = FrameGetChild(frame, GM_CINE_CHILD_TEXT_SKIP_COUNT)) {
    FrameMeasure(&size, count, {width, bar});
    // Centred on the middle line of the top bar, height - bar / 2.
    FrameSetRect(count, {(width - size.x) / 2, height - bar / 2 - size.y / 2}, size);
  }
  if (uint32_t subtitle = FrameGetChild(frame, GM_CINE_CHILD_SUBTITLE)) {
    // Offers the text 80% of the width, 640 of 800, before centring what it measures in the bottom
    // bar.
    FrameMeasure(&size, subtitle, {SUBTITLE_WIDTH * width, bar});
    FrameSetRect(subtitle, {(width - size.x) / 2, bar / 2 - size.y / 2}, size);
  }
}

// Returns 1 for a message it handles, even when a null param leaves nothing to do, and 0 for
// others, which then go on to the default procedure.
int32_t OnUiMessage(Effects *e, uint32_t msgId, void *param) {
  uint32_t frame = e->frameId;
  switch (msgId) {
    case UI_MSG_CINE_NOTIFY:
      OnSkipCount(frame, param);
      return 1;
    case UI_MSG_CINE_STARTED:
      OnStart(e, (uintptr_t)param);
      return 1;
    case UI_MSG_CINE_TEXT:
      OnSubtitle(frame, param);
      return 1;
    case UI_MSG_CINE_TEXT_PAIR:
      if (param)
        ShowTitleCard(frame, {Text(param, 0), Text(param, 1), 0,
                              (float)Word(param, 2) / 1000.0f, -1});
      return 1;
    case UI_MSG_CINE_BARS:
      if (param)
        ShowBars(frame, Word(param, 0) != 0);
      return 1;
    case UI_MSG_CINE_ENDED:
      OnEnd(e);
      return 1;
    case UI_MSG_CINE_FLAGGED:
      // Disabled and not destroyed, because OnStart and OnEnd take the button's presence as the
      // sign of a running cinematic.
      if (uint32_t skip = FrameGetChild(frame, GM_CINE_CHILD_BUTTON_SKIP))
        FrameEnable(skip, false);
      return 1;
    case UI_MSG_CINE_FADE:
      if (param)
        FadeBack(frame, Seconds(param, 0));
      return 1;
    case UI_MSG_CINE_COLOUR_FADE:
      if (param)
        ColourFade(frame, Word(param, 1), Word(param, 2), Seconds(param, 0));
      // The words come as seconds, colour, texture operation, which is not the order of
      // ColourFade's parameters.
      return 1;
    case UI_MSG_MISSION_PLAYER_FLAGS:
      // Drops the old binding first, so a player who lost the privilege loses the key and one who
      // kept it is not bound twice.
      FrameUnregisterAllKeys(frame);
      BindKeys(frame);
      return 1;
  }
  return 0;
}

}  // namespace

int32_t GmCinematicEffectsProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    ASSERT_MSG(!*hdr->param, "!*hdr.param");
    Effects *e = new Effects{frame, 0};
    *hdr->param = e;
    // The instance is stored before this runs, so messages that arrive while the children are
    // created find it.
    OnCreate(e);
    return FrameDefProc(hdr, param, extra);
  }
  Effects *e = hdr->param ? (Effects *)*hdr->param : nullptr;
  if (hdr->msgId == FRAME_MSG_DESTROY) {
    delete e;
    if (hdr->param)
      *hdr->param = nullptr;
    return FrameDefProc(hdr, param, extra);
  }
  // The frame system asks about the class before the instance exists.
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_KEY_DOWN: {
      const FrameKeyRec *key = (const FrameKeyRec *)param;
      // The privilege is asked again at the press, besides the check made when the key was bound.
      if (key && key->key == KEY_TOGGLE_BARS && key->modifiers == MODIFIERS_CTRL_SHIFT &&
          s_services->privileged()) {
        ShowBars(frame, !FrameGetChild(frame, GM_CINE_CHILD_IMAGE_BAR_BOTTOM));
        return 1;
      }
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const FrameNotifyRec *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == GM_CINE_CHILD_BUTTON_SKIP && n->notifyId == NOTIFY_CLICKED) {
        // Disabled before the request goes out, so a second click cannot ask again; the next
        // cinematic creates a fresh button.
        FrameEnable(n->childId, false);
        s_services->requestSkip();
        return 1;
      }
      // A text decoded: measure and place it again.
      FrameInvalidateLayout(frame);
      break;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        OnLayout(frame, ((const FrameLayoutRec *)param)->clientWidth,
                 ((const FrameLayoutRec *)param)->clientHeight);
      break;
    case FRAME_MSG_MEASURE: {
      const FrameMeasureRec *measure = (const FrameMeasureRec *)param;
      // Claims all the space offered, so the effects can cover the whole view.
      if (measure && measure->desired)
        *measure->desired = {measure->availWidth, measure->availHeight};
      return 1;
    }
    case FRAME_MSG_TIMER:
      if (param && ((const FrameTimerMsg *)param)->timerId == TIMER_SUBTITLE) {
        RemoveSubtitle(frame);
        return 1;
      }
      break;
    default:
      // Ids from 0x10000000 up are UI messages, such as UI_MSG_CINE_BARS; lower ones belong to the
      // frame system.
      if (hdr->msgId >= 0x10000000 && OnUiMessage(e, hdr->msgId, param))
        return 1;
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

float GmCinematicBarHeight(float screenWidth, float screenHeight) {
  float bar = screenHeight - screenWidth / 1.85f;
  // The limits apply to both bars together, before the halving. At 1800x600 the difference is
  // negative and is raised to 75, so 37.5 each; at 400x1000 about 784 is cut to 500, so 250 each.
  bar = std::min(std::max(bar, screenHeight / 8), screenHeight / 2);
  return 0.5f * bar;
}

bool GmCinematicGetTitleCard(uint32_t frame, GmCinematicTitleCard *out) {
  uint32_t card = FrameGetChild(frame, GM_CINE_CHILD_TITLE_CARD);
  // Asks the card's own procedure, which fills out. With no card, out is left untouched.
  return card && FrameSendMessage(card, FRAME_MSG_EX, nullptr, out) == 1;
}

const GmCinematicServices *GmCinematicSetServices(const GmCinematicServices *services) {
  const GmCinematicServices *previous = s_services;
  // Keeps the pointer and not a copy, so the table must live until another one replaces it.
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmCinematicServices *GmCinematicDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The promotion notice: an offer of the store with its remaining time,
// shown over the view while the account client reports a promotion.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frame.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/gmviewmsg_internal.h"

namespace {

// The three MSG_KIND values equal a promotion message's distance from PROMOTION_FIRST_MSG, so
// their order has to follow that of the messages.
enum : uint32_t {
  MSG_KIND_ENDED = 0,
  MSG_KIND_RUNNING = 1,
  MSG_KIND_COUNTDOWN = 2,
  OFFER_NO_TAIL = 78,
  OFFER_FIRST_ITEM = 79,
  OFFER_SECOND_ITEM = 81,
  TEXT_ITEM_FIRST = 82767,
  TEXT_ITEM_SECOND = 91505,
  TEXT_TAIL = 82406,
  TEXT_TAIL_OTHER = 82765,
  TEXT_FIRST_PROMOTION = 83571,
  TEXT_STYLE = 640,
  STYLE_ENDED = 800,
  STYLE_RUNNING = 816,
  MOUSE_FLAGS = 17,
  HINT_LOOK_ENDED = 4,
  HINT_LOOK_RUNNING = 5,
  TIMER_TICK = 0,
  PROMOTION_FIRST_MSG = 0x10000144,
  PROMOTION_LAST_MSG = 0x10000146,
  // First number and first coded parameter of a text; further coded parameters count up from
  // P_CODED.
  P_NUM = TEXT_PARAM_NUM_FIRST,
  P_CODED = TEXT_PARAM_CODED_FIRST,
};
constexpr float MEASURE_WIDTH = 400.0f;
constexpr float FADE_SECONDS = 0.5f;
constexpr float NOTICE_WIDTH = 350.0f, NOTICE_HEIGHT = 128.0f;

// The create argument.
struct PromotionCreate {
  // Lives on OnPromotion's stack and points at the message's own words, so OnCreate copies out
  // what the notice needs later.
  uint32_t kind;
  const void *record;
};

// What each tick needs to rebuild the text. The default promotion is out of range on purpose-built
// bounds: GmPromotionBuildText asserts on it, so OnCreate has to set a real one before the first
// Tick.
struct Promotion {
  uint32_t offer = GM_PROMOTION_OFFER_NONE;
  uint32_t promotion = GM_PROMOTIONS;
  float remaining = 0;
  uint32_t kind = 0;
  uint32_t endTime = 0;
  bool flag = false;
};
// One notice at a time: a second one replaces the first.
Promotion s_promotion;

// The tail after the second or third line of a running offer.
const char16_t *Tail(const char16_t *text, uint32_t offer, uint32_t description) {
  uint32_t item = ConstAccountGetOfferItem(offer);
  // This offer ends after its main line; the others get the description and then exactly one
  // closing text.
  if (offer == OFFER_NO_TAIL)
    return text;
  text = TextConcatIdArgs(text, TEXT_TAIL, P_CODED, TextEncodeId(description), 0u);
  if (offer == OFFER_FIRST_ITEM)
    return TextConcatIdArgs(text, TEXT_ITEM_FIRST, P_NUM, item, 0u);
  if (offer == OFFER_SECOND_ITEM)
    return TextConcatIdArgs(text, TEXT_ITEM_SECOND, P_NUM, item, 0u);
  return TextConcatId(text, TEXT_TAIL_OTHER);
}

// Takes the elapsed time off the remainder, rewrites the text child and arms the next tick. Each
// tick arms at most one more, so the chain ends by itself: with 2.4 seconds left and ticks of one
// second it goes 1.4, 0.4, 0 and stops.
void Tick(uint32_t frame, float elapsed) {
  Promotion &p = s_promotion;
  p.remaining = std::max(p.remaining - elapsed, 0.0f);
  if (uint32_t text = FrameGetChild(frame, 0))
    CtlTextMlSetCodedText(text, GmPromotionBuildText(p.kind, p.offer, p.promotion, p.remaining,
                                                     p.endTime, p.flag));
  if (p.kind != MSG_KIND_ENDED && p.remaining > 0)
    FrameSetTimer(frame, TIMER_TICK, 1.0f);
}

void OnCreate(uint32_t frame, const PromotionCreate *create) {
  Promotion &p = s_promotion;
  // The state outlives a notice, so it is reset first; otherwise the flag or end time of the last
  // one would carry over. The offer keeps its default, as no message word sets it.
  p = Promotion();
  p.kind = create->kind;
  const void *record = create->record;
  switch (create->kind) {
    case MSG_KIND_ENDED:
      p.promotion = gmviewmsg::Word(record, 0);
      break;
    case MSG_KIND_RUNNING:
      p.promotion = gmviewmsg::Word(record, 0);
      p.remaining = (float)gmviewmsg::Word(record, 1);
      p.endTime = gmviewmsg::Word(record, 3);
      break;
    case MSG_KIND_COUNTDOWN: {
      p.promotion = gmviewmsg::Word(record, 0);
      p.remaining = (float)gmviewmsg::Word(record, 1);
      p.flag = gmviewmsg::Word(record, 2) != 0;
      // With the flag set the host may name another promotion; GM_PROMOTIONS or above means none,
      // and the record's own stays.
      uint32_t first = p.flag ? GmViewMsgGetHost().firstPromotion() : GM_PROMOTIONS;
      if (first < GM_PROMOTIONS)
        p.promotion = first;
      break;
    }
    default:
      ErrAssert("No valid case for switch variable '\"Invalid promotion msg type\"'", __FILE__,
                __LINE__);
      // Leaves before the text child exists, so no tick is started and measuring falls through to
      // the default handler.
      return;
  }
  // The child has code 0, by which Tick, the measure, the layout and the link notification all
  // find it.
  FrameCreate(frame, TEXT_STYLE, 0, CtlTextMlProc, nullptr, nullptr);
  // Zero elapsed time fills in the text at once and starts the timer without shortening the
  // remainder.
  Tick(frame, 0);
}

}  // namespace

// Builds the coded text for one kind of notice from the promotion's constants. The remaining time
// must not be negative, since it is turned into an unsigned count; Tick clamps it at zero. Every
// argument list ends with 0u.
const char16_t *GmPromotionBuildText(uint32_t msgKind, uint32_t offer, uint32_t promotion,
                                     float remainingSeconds, uint32_t endTime, bool flag) {
  ASSERT_MSG(promotion < GM_PROMOTIONS, "promotion < ACCOUNT_PROMOTIONS");
  uint32_t value = ConstAccountGetPromotionValue(promotion);
  const char16_t *name = TextEncodeId(ConstAccountGetPromotionName(promotion, offer));
  uint32_t description = ConstAccountGetPromotionDescription(promotion, offer);
  // Rounded before the format is chosen: 59.4 gives 59 and the short elapsed form, 59.6 gives 60
  // and hours with minutes.
  uint32_t seconds = (uint32_t)lroundf(remainingSeconds);
  const char16_t *text = nullptr;
  switch (msgKind) {
    case MSG_KIND_ENDED:
      text = TextEncodeIdArgs(ConstAccountGetOfferTextA(offer), P_NUM, value, P_CODED, name,
                              P_CODED + 1, TextEncodeId(description), 0u);
      if (offer == OFFER_FIRST_ITEM || offer == OFFER_SECOND_ITEM)
        text = TextConcatIdArgs(text, offer == OFFER_FIRST_ITEM ? TEXT_ITEM_FIRST : TEXT_ITEM_SECOND,
                                P_NUM, ConstAccountGetOfferItem(offer), 0u);
      break;
    case MSG_KIND_RUNNING:
      text = TextEncodeIdArgs(ConstAccountGetOfferTextB(offer), P_NUM, value, P_CODED, name,
                              P_CODED + 1, ConstTimeFormatDate(TimeSecondsToFileTime(endTime)),
                              P_CODED + 2, ConstTimeFormatHoursMinutes(seconds), 0u);
      text = Tail(text, offer, description);
      break;
    case MSG_KIND_COUNTDOWN: {
      // This text shows no time and takes no tail, whatever the offer.
      if (flag) {
        text = TextEncodeIdArgs(TEXT_FIRST_PROMOTION, P_NUM, value, P_CODED, name, P_CODED + 1,
                                TextEncodeId(description), 0u);
        break;
      }
      const char16_t *time = seconds < 60 ? ConstTimeFormatElapsedDesc({0, seconds})
                                          : ConstTimeFormatHoursMinutes(seconds);
      text = TextEncodeIdArgs(ConstAccountGetOfferTextC(offer), P_NUM, value, P_CODED, name,
                              P_CODED + 1, time, 0u);
      text = Tail(text, offer, description);
      break;
    }
    default:
      ErrAssert("No valid case for switch variable '\"Invalid promotion msg type\"'", __FILE__,
                __LINE__);
  }
  ASSERT_MSG(text && *text, "msgText");
  return text;
}

int32_t GmPromotionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      // The create message points to the create argument.
      if (param && *(void **)param)
        OnCreate(frame, *(const PromotionCreate **)param);
      break;
    case FRAME_MSG_TIMER:
      if (param && ((const FrameTimerMsg *)param)->timerId == TIMER_TICK) {
        // Tick arms the timer again only while time remains, so the old one has to go first or it
        // would keep firing after the end.
        FrameKillTimer(frame, TIMER_TICK);
        Tick(frame, ((const FrameTimerMsg *)param)->elapsed);
        return 1;
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *notify = (const FrameNotifyRec *)param;
      if (!notify || notify->childCode != 0 || notify->notifyId != CTLML_NOTIFY_LINK)
        break;
      // No retailer is configured for any offer: the shell takes over.
      uint32_t one = 1;
      FrameBroadcastMessage(GM_MSG_SHELL_PROMOTION, &one, nullptr);
      FrameDestroy(frame);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *measure = (const FrameMeasureRec *)param;
      uint32_t text = FrameGetChild(frame, 0);
      // Without a text child there is nothing to measure, and the default handler answers.
      if (!measure || !measure->desired || !text)
        break;
      FrameMeasure(measure->desired, text, FramePoint{MEASURE_WIDTH, measure->availHeight});
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *layout = (const FrameLayoutRec *)param)
        if (uint32_t text = FrameGetChild(frame, 0))
          FrameSetRect(text, {0, 0}, {layout->clientWidth, layout->clientHeight});
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

namespace gmviewmsg {

// {promotion, ...} of the account client: kinds 0, 1 and 2 for the three
// messages.
void OnPromotion(uint32_t view, uint32_t msgId, void *param) {
  // The range check also keeps the subtraction below within kinds 0 to 2.
  if (!param || msgId < PROMOTION_FIRST_MSG || msgId > PROMOTION_LAST_MSG)
    return;
  uint32_t promotion = Word(param, 0);
  if (promotion >= GM_PROMOTIONS) {
    LogMsgA(2, "game view: promotion %u in message 0x%08x", promotion, msgId);
    return;
  }
  uint32_t kind = msgId - PROMOTION_FIRST_MSG;
  // The old notice goes before the new one is created, because both use the same control code and
  // the same s_promotion.
  bool replaced = GmViewDestroyChild(view, CONTROL_PROMOTION);
  PromotionCreate create = {kind, param};
  uint32_t notice = FrameCreate(view, kind == MSG_KIND_ENDED ? STYLE_ENDED : STYLE_RUNNING,
                                CONTROL_PROMOTION, GmPromotionProc, &create, nullptr);
  if (!notice)
    return;
  FrameSetMouseFlags(notice, MOUSE_FLAGS, ~0u);
  FrameAddClass(notice, UiCtlHintProc, kind == MSG_KIND_ENDED ? HINT_LOOK_ENDED : HINT_LOOK_RUNNING);
  // Only a notice that replaces none fades in; a replacement appears at full opacity straight
  // away.
  if (!replaced)
    FrameFadeOpacity(notice, 0, 1, FADE_SECONDS, FRAME_FADE_FROM_SOURCE);
  FramePoint root = {};
  FrameGetPlacement(0, nullptr, &root, nullptr, nullptr);
  FramePoint size = {};
  FrameMeasure(&size, notice, root);
  // The position comes from the nominal size, the extent from the measured one. On a 1024 by 768
  // root an ended promotion starts at (337, 320), in the middle, and the other kinds at (25, 570),
  // near the lower left corner.
  if (kind == MSG_KIND_ENDED)
    FrameSetRect(notice, {(root.x - NOTICE_WIDTH) / 2, (root.y - NOTICE_HEIGHT) / 2}, size);
  else
    FrameSetRect(notice, {25, root.y - NOTICE_HEIGHT - 70}, size);
}

}  // namespace gmviewmsg

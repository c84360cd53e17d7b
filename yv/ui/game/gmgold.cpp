// The gold display: an amount as platinum and gold numbers, each beside
// its coin, or as one plain number with a label. It may show and follow
// a gold counter, and redden an amount the player cannot pay.
#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "base/rtl/file.h"
#include "engine/frame/frcursor.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/game/gmgold.h"
#include "yv/ui/game/gmgold_internal.h"

namespace {

// Shows an amount of gold as a row of number and coin children, and lets a coin drag a whole
// counter. Each display keeps a Gold record; a set message or a counter broadcast changes its
// amount and then runs Show, which writes the texts, hides or shows the platinum pair and picks
// the colour. Layout and Measure ask the children whether they are shown, so Show also decides how
// much room the row takes. Coins keep no record and read their counter through the services when
// needed. The result of a drag goes from the coin to the display and on to the display's parent.
enum : uint32_t {
  NUMBER_STYLE = 0xA8300,
  NUMBER_LAYOUT = 16,
  TEXT_LABEL = 31685,
  TEXT_NUMBER = 4,
};
constexpr float COIN_MAX = 32;
constexpr float GAP = 4;

// One record per display frame. The style bits are read once at creation, so a later change of the
// frame's styles has no effect here. The amount is always the full count of gold, also while it is
// shown in two parts.
struct Gold {
  uint32_t m_frameId;
  uint32_t style;
  uint32_t amount;
};

// Gives 0 for a child that was not made, such as the label of a display without the plain style.
uint32_t Child(const Gold *g, int32_t code) {
  return FrameGetChild(g->m_frameId, code);
}

void Show(const Gold *g) {
  uint32_t platinum = Child(g, GM_GOLD_CHILD_PLATINUM), platinumCoin = Child(g, GM_GOLD_CHILD_PLATINUM_COIN);
  uint32_t gold = Child(g, GM_GOLD_CHILD_GOLD);
  // A plain display puts the whole count into the gold text: 123456 stays 123456 instead of
  // becoming 123 and 456.
  if (g->style & GM_GOLD_STYLE_PLAIN) {
    FrameShow(platinum, false);
    FrameShow(platinumCoin, false);
    CtlTextSetCodedText(gold, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, g->amount, 0u));
  } else {
    // 999 / 1000 is 0 and hides the pair; 1000 shows 1 platinum and 0 gold. With the show-platinum
    // style even 0 platinum stays visible.
    bool showPlatinum = g->amount / GM_GOLD_PER_PLATINUM || (g->style & GM_GOLD_STYLE_SHOW_PLATINUM);
    FrameShow(platinum, showPlatinum);
    FrameShow(platinumCoin, showPlatinum);
    CtlTextSetCodedText(gold, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                               g->amount % GM_GOLD_PER_PLATINUM, 0u));
    CtlTextSetCodedText(platinum, TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST,
                                                   g->amount / GM_GOLD_PER_PLATINUM, 0u));
  }
  if (!(g->style & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT)))
    return;
  // The sum is 64 bits wide because two 32-bit counters can exceed 32 bits: 4,000,000,000 and
  // 1,000,000,000 would wrap to 705,032,704 and redden an amount the player can pay.
  uint64_t available = GmGoldSvc().gold();
  if (g->style & GM_GOLD_STYLE_AFFORD_ACCOUNT)
    available += GmGoldSvc().storageGold();
  // An amount equal to the available gold still counts as payable: with 5000 available, 5000 keeps
  // the text colour and 5001 turns red.
  uint32_t color = available < g->amount ? GM_GOLD_COLOR_SHORT : GM_GOLD_COLOR_TEXT;
  CtlTextSetColor(gold, color);
  CtlTextSetColor(platinum, color);
}

// Returns 0 when the frame cannot be made. The colour set here is the one a display without an
// afford style keeps.
uint32_t MakeNumber(uint32_t frame, int32_t code) {
  uint32_t text = FrameCreate(frame, NUMBER_STYLE, code, CtlTextProc, nullptr, nullptr);
  if (text) {
    CtlTextSetLayoutParam(text, NUMBER_LAYOUT);
    CtlTextSetColor(text, GM_GOLD_COLOR_TEXT);
  }
  return text;
}

// The record is filled first, since the steps below choose by its style. Show comes last because
// it needs both the children and the starting amount.
void Create(Gold *g, uint32_t frame) {
  *g = {frame, FrameTestStyles(frame, ~0u), 0};
  // The two styles exclude each other; were both set, Show would add the storage gold.
  ASSERT_MSG(!((g->style & GM_GOLD_STYLE_AFFORD) && (g->style & GM_GOLD_STYLE_AFFORD_ACCOUNT)),
             "!(showAffordability && showAffordabilityWithAccount)");
  MakeNumber(frame, GM_GOLD_CHILD_PLATINUM);
  MakeNumber(frame, GM_GOLD_CHILD_GOLD);
  if (g->style & GM_GOLD_STYLE_PLAIN)
    if (uint32_t label = MakeNumber(frame, GM_GOLD_CHILD_LABEL))
      CtlTextSetCodedText(label, TextEncodeId(TEXT_LABEL));
  uint32_t coinStyle = 0;
  // Carried wins over storage when both are set. No-drag leaves the coin style at 0, which
  // disables the coins below while the display still follows its counter.
  if (!(g->style & GM_GOLD_STYLE_NO_DRAG))
    coinStyle = (g->style & GM_GOLD_STYLE_CARRIED)   ? (uint32_t)GM_GOLD_COIN_STYLE_CARRIED
                : (g->style & GM_GOLD_STYLE_STORAGE) ? (uint32_t)GM_GOLD_COIN_STYLE_STORAGE
                                                     : 0u;
  // The image order is the reverse of the child codes: image 0 is platinum with child code 1,
  // image 1 is gold with child code 0.
  for (uint32_t image : {0u, 1u}) {
    GmGoldCoinCreate create = {image};
    uint32_t coin = FrameCreate(frame, coinStyle,
                                image == 0 ? GM_GOLD_CHILD_PLATINUM_COIN : GM_GOLD_CHILD_GOLD_COIN,
                                GmGoldCoinProc, &create, nullptr);
    if (coin && !coinStyle)
      FrameEnable(coin, false);
  }
  // Broadcasts tell only of changes, so the first amount is read from the counter itself.
  if (g->style & GM_GOLD_STYLE_CARRIED)
    g->amount = GmGoldSvc().gold();
  else if (g->style & GM_GOLD_STYLE_STORAGE)
    g->amount = GmGoldSvc().storageGold();
  // A display with an afford style listens even when it shows a fixed amount, because its colour
  // depends on the counters. The account style needs both messages.
  if (g->style & (GM_GOLD_STYLE_CARRIED | GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT))
    FrameRegisterMessage(frame, UI_MSG_GOLD_CARRIED);
  if (g->style & (GM_GOLD_STYLE_STORAGE | GM_GOLD_STYLE_AFFORD_ACCOUNT))
    FrameRegisterMessage(frame, UI_MSG_GOLD_STORAGE);
  Show(g);
}

// A display takes the new amount only from the message of the counter it shows. With an afford
// style it also runs Show for the other messages it gets, to refresh the colour. Show asks the
// services for the available gold, so they must hold the new count before the broadcast goes out.
void OnCounter(Gold *g, uint32_t msgId, const void *param) {
  bool takes = (msgId == UI_MSG_GOLD_CARRIED && (g->style & GM_GOLD_STYLE_CARRIED)) ||
               (msgId == UI_MSG_GOLD_STORAGE && (g->style & GM_GOLD_STYLE_STORAGE));
  if (takes && param)
    g->amount = GmGoldWord(param, 1);
  if (takes || (g->style & (GM_GOLD_STYLE_AFFORD | GM_GOLD_STYLE_AFFORD_ACCOUNT)))
    Show(g);
}

// A missing or hidden child measures as zero, which lets the callers add up the sizes without
// testing each part.
FramePoint Size(uint32_t child, const FramePoint &available) {
  FramePoint size = {0, 0};
  if (child && FrameIsShown(child))
    FrameMeasure(&size, child, available);
  return size;
}

// The parts in row order; hidden parts take no room.
struct Part {
  int32_t code;
  bool coin;
  // Free space to the left of the part, used only while the platinum number is shown.
  float gapBefore;
};
// Layout depends on the positions here: its loops run over five entries, and it applies the gap at
// index 2, the gold number.
const Part ROW[] = {{GM_GOLD_CHILD_PLATINUM, false, 0},
                    {GM_GOLD_CHILD_PLATINUM_COIN, true, 0},
                    {GM_GOLD_CHILD_GOLD, false, GAP},
                    {GM_GOLD_CHILD_GOLD_COIN, true, 0},
                    {GM_GOLD_CHILD_LABEL, false, 0}};

// Works out the five widths first, then places the parts from the left edge or, by default,
// against the right edge. Coins are squares no larger than COIN_MAX; texts take their measured
// width and the full height.
void Layout(Gold *g, const FrameLayoutRec *rec) {
  float coin = std::min(rec->clientHeight, COIN_MAX);
  const FramePoint available = {rec->clientWidth, rec->clientHeight};
  bool platinumShown = FrameIsShown(Child(g, GM_GOLD_CHILD_PLATINUM));
  float widths[5];
  for (uint32_t i = 0; i < 5; ++i) {
    uint32_t child = Child(g, ROW[i].code);
    widths[i] = !child || !FrameIsShown(child) ? 0 : ROW[i].coin ? coin : Size(child, available).x;
  }
  auto gapOf = [&](uint32_t i) { return i == 2 && platinumShown ? ROW[i].gapBefore : 0.0f; };
  if (g->style & GM_GOLD_STYLE_LEFT_TO_RIGHT) {
    float x = 0;
    for (uint32_t i = 0; i < 5; ++i) {
      x += gapOf(i);
      // A part of zero width is not placed and keeps the rectangle it had.
      if (uint32_t child = Child(g, ROW[i].code); child && widths[i] > 0)
        FrameSetRect(child, {x, ROW[i].coin ? 0.0f : -1.0f}, {widths[i], ROW[i].coin ? coin : rec->clientHeight});
      x += widths[i];
    }
    return;
  }
  // From the right, the row is walked backwards. With width 400, coins of 32, gold text 30 and
  // platinum text 20, the gold coin stands at 368, the gold text at 338, then after the gap of 4
  // the platinum coin at 302 and its text at 282.
  float x = rec->clientWidth;
  for (int32_t i = 4; i >= 0; --i) {
    x -= widths[i];
    if (uint32_t child = Child(g, ROW[i].code); child && widths[i] > 0)
      FrameSetRect(child, {x, ROW[i].coin ? 0.0f : -1.0f}, {widths[i], ROW[i].coin ? coin : rec->clientHeight});
    x -= gapOf((uint32_t)i);
  }
}

// Must add up the same parts as Layout. Gold text 30, platinum text 20 and coins of 32 give 30 +
// 32 + 4 + 20 + 32 = 118, just what Layout uses up.
void Measure(Gold *g, const FrameMeasureRec *rec) {
  const FramePoint available = {rec->availWidth, rec->availHeight};
  // An available height of 0 or less sets no limit here, so the coin gets its full size.
  float coin = std::min(rec->availHeight > 0 ? rec->availHeight : COIN_MAX, COIN_MAX);
  FramePoint gold = Size(Child(g, GM_GOLD_CHILD_GOLD), available);
  FramePoint label = Size(Child(g, GM_GOLD_CHILD_LABEL), available);
  FramePoint platinum = Size(Child(g, GM_GOLD_CHILD_PLATINUM), available);
  float width = gold.x + coin + label.x;
  float height = std::max({coin, gold.y, label.y});
  if (FrameIsShown(Child(g, GM_GOLD_CHILD_PLATINUM))) {
    width += GAP + platinum.x + coin;
    height = std::max(height, platinum.y);
  }
  *rec->desired = {width, height};
}

// ---- Coins -----------------------------------------------------------------------------

constexpr uint32_t COIN_DRAGS = GM_GOLD_COIN_STYLE_CARRIED | GM_GOLD_COIN_STYLE_STORAGE;
// True only while a coin sends its drop result. The coin's notify case reads it to tell that
// notice from the image control's own, which have the same numbers.
bool s_coinDropNotice;

// The counter a coin drags; 0 for a coin that drags none.
uint32_t CoinAmount(uint32_t coin) {
  if (FrameTestStyles(coin, GM_GOLD_COIN_STYLE_CARRIED))
    return GmGoldSvc().gold();
  if (FrameTestStyles(coin, GM_GOLD_COIN_STYLE_STORAGE))
    return GmGoldSvc().storageGold();
  return 0;
}

// A coin shows the hand with a coin while there is gold to drag.
void CoinCursor(uint32_t coin) {
  // Zero means either a coin without a counter or an empty counter; both lose the cursor.
  if (!CoinAmount(coin)) {
    FrameClearCursor(coin);
    return;
  }
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(GM_GOLD_ART_CURSOR, path);
  const int32_t hotspot[2] = {7, 14};
  FrameSetCursorArt(coin, path, hotspot);
}

// The whole counter goes with the drag; the coin's image follows the
// mouse where it was grabbed.
void CoinDrag(uint32_t coin, const FrameMouseMsg *mouse) {
  // Read when the button goes down, before a drag picture exists, so an empty counter starts
  // nothing.
  uint32_t amount = CoinAmount(coin);
  if (!amount)
    return;
  uint32_t kind = FrameTestStyles(coin, GM_GOLD_COIN_STYLE_CARRIED) ? (uint32_t)GM_GOLD_DRAG_CARRIED
                                                                     : (uint32_t)GM_GOLD_DRAG_STORAGE;
  if (FrameGetDragFrame())
    FrameDestroyDragFrame();
  // The image list handle received here is closed once the drag frame has been created. Without an
  // image the drag still begins, just without a picture.
  CtlImageListImage image = {};
  CtlImageListGetImage(coin, &image);
  if (image.imageList) {
    FrameCreateDragFrame(0, CtlImageListProc, &image, {COIN_MAX, COIN_MAX}, {mouse->x, mouse->y});
    HandleCloseSafe(image.imageList);
  }
  FrameDragBegin(coin, mouse->button, 0, kind, &amount, sizeof amount);
}

}  // namespace

int32_t GmGoldProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_SHUTDOWN:
      // The coin class makes the same call at its own shutdown, so the release has to cope with
      // being called again.
      GmGoldCoinsRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Gold *g = CtlRecordCreate<Gold>(hdr))
        Create(g, hdr->frameId);
      return result;
    }
    default:
      break;
  }
  // Messages that arrive while the frame has no record get the default handling.
  Gold *g = CtlRecordGet<Gold>(hdr);
  if (!g)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Gold>(hdr);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Passes the drop on unchanged from either coin. Other notices from children end here.
      if (rec && rec->notifyId == GM_GOLD_NOTIFY_DROP &&
          (rec->childCode == GM_GOLD_CHILD_GOLD_COIN || rec->childCode == GM_GOLD_CHILD_PLATINUM_COIN))
        FrameNotifyParent(hdr->frameId, GM_GOLD_NOTIFY_DROP, rec->a, rec->b);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(g, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      // The default runs first, so that the size Measure writes is the one that remains.
      FrameDefProc(hdr, param, extra);
      if (param && ((const FrameMeasureRec *)param)->desired)
        Measure(g, (const FrameMeasureRec *)param);
      return 1;
    case GM_GOLD_MSG_SET_AMOUNT:
      // The amount travels in the pointer itself, so a null param is the valid amount 0 and must
      // not be rejected.
      g->amount = (uint32_t)(uintptr_t)param;
      Show(g);
      return 1;
    case UI_MSG_GOLD_CARRIED:
    case UI_MSG_GOLD_STORAGE:
      OnCounter(g, hdr->msgId, param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Coins ---------------------------------------------------------------------------

int32_t GmGoldCoinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      // The list is set once the coin exists: the base gets no parameter.
      if (param)
        *((FrameBaseClassQuery *)param)->baseParam = nullptr;
      return CtlClassQuery(hdr, param, extra, CtlImageListProc);
    case FRAME_MSG_CLASS_SHUTDOWN:
      GmGoldCoinsRelease();
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE: {
      // At creation param points at the create pointer, hence the double dereference. A coin made
      // without one gets image 1, gold.
      auto *create = param ? *(const GmGoldCoinCreate *const *)param : nullptr;
      uint32_t image = create ? create->image : 1;
      int32_t result = FrameDefProc(hdr, param, extra);
      if (HFrameImageList coins = GmGoldCoins()) {
        const CtlImageListImage coin = {coins, (int32_t)image};
        CtlImageListSetImage(hdr->frameId, &coin);
      }
      GmGoldSetCoinTip(hdr->frameId, image);
      // The image control leaves the mouse to its parent: a coin takes it
      // for its tooltip and its drag.
      FrameSetMouseFlags(hdr->frameId, MOUSE_FLAG_LEFT | MOUSE_FLAG_MOVE, 0);
      // The coin listens to both counters although it drags one; CoinCursor reads the right one
      // whichever message came.
      if (FrameTestStyles(hdr->frameId, COIN_DRAGS)) {
        FrameRegisterMessage(hdr->frameId, UI_MSG_GOLD_CARRIED);
        FrameRegisterMessage(hdr->frameId, UI_MSG_GOLD_STORAGE);
        CoinCursor(hdr->frameId);
      }
      return result;
    }
    case FRAME_MSG_MOUSE_DOWN:
      if (param && ((const FrameMouseMsg *)param)->button == 0 &&
          FrameTestStyles(hdr->frameId, COIN_DRAGS)) {
        CoinDrag(hdr->frameId, (const FrameMouseMsg *)param);
        return 1;
      }
      break;
    case FRAME_MSG_DRAG_END:
      // The picture goes first, then the cursor is set again, as the counter may have changed
      // during the drag. The flag is raised only around the notice, so later notices of the image
      // control are still held back.
      if (FrameGetDragFrame())
        FrameDestroyDragFrame();
      CoinCursor(hdr->frameId);
      s_coinDropNotice = true;
      FrameNotifyParent(hdr->frameId, GM_GOLD_NOTIFY_DROP, param, nullptr);
      s_coinDropNotice = false;
      return 1;
    case FRAME_MSG_NOTIFY:
      // The image control's own mouse notices share the numbers of the
      // coin's: only the drop result goes to the display.
      if (!s_coinDropNotice && extra)
        *(uint32_t *)extra = 1;
      return 1;
    case UI_MSG_GOLD_CARRIED:
    case UI_MSG_GOLD_STORAGE:
      CoinCursor(hdr->frameId);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

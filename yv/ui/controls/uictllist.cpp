// Skins of lists, pages and selectable text items, and the small controls:
// bullet, expand button and label.
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlautoedit.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctllist.h"
#include "engine/controls/ctlpage.h"
#include "engine/controls/ctlseltext.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uiart.h"

namespace {

enum : uint32_t {
  PAGE_ART_BODY = 134720,
  PAGE_ART_TAB_SELECTED = 134721,
  PAGE_ART_TAB = 134722,
  BULLET_ART = 108147,
  EXPAND_ART = 193142,
};

constexpr uint32_t TEXT_NORMAL = 0xFFF0F0F0;
constexpr uint32_t TEXT_DISABLED = 0xFFA0A0A0;
constexpr uint32_t TEXT_HIGHLIGHTED = 0xFFFFEAB8;

// The bullet's message that shows it on (true) or off.
constexpr uint32_t BULLET_MSG_SET = 74;
constexpr uint32_t EXPAND_STYLE = 0x18000;
constexpr uint32_t LABEL_STYLE_PADDED = 0x20000;

// Each list is shared by all frames of its class. It is made at class init and closed at class
// shutdown, and setting it to null there lets the assertion hold if the class is set up again.
HFrameImageList s_bulletImageList;
HFrameImageList s_imageList;

// Queues one text run in the text layer, adding the caller's effect bits to those in the record. A
// null record draws nothing, yet the result is still 1, so the base class does not draw the text
// itself.
int32_t AddTextRecord(uint32_t frame, const FrameTextContentRec *rec, uint32_t textFlag,
                      uint32_t color) {
  if (rec)
    FrameContentAddText(frame, rec->text, rec->length, rec->rect, rec->alignFlags | 4, -1,
                        rec->extraFlags | textFlag, color, rec->params, rec->models,
                        FRAME_CONTENT_LAYER_TEXT);
  return 1;
}

}  // namespace

// A skin over CtlListProc: it answers the questions about metrics, background and text colour, and
// hands everything else on through FrameDefProc. The other skins here follow the same pattern,
// naming their base in the class query.
int32_t UiCtlListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlListProc;
      return 1;
    case CTL_LIST_MSG_GET_METRICS:
      // The caller may pass no place for the answer. The message is handled all the same.
      if (extra)
        *(CtlListMetrics *)extra = {UiCtlScrollProc, 4, 2, 4, 2, 2, 2};
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // Requests of other kinds break out to the default handler instead of being swallowed.
      if (request->kind != 1)
        break;
      const FrameRect &r = request->rect;
      // The background reaches past the requested rectangle by 3 on the left, 5 on the right and 1
      // at top and bottom: x from 10 to 50 becomes 7 to 55.
      UiArtAddStateBackground(frame, {r.x0 - 3, r.y0 - 1, r.x1 + 5, r.y1 + 1}, 4, true, false,
                              request->model);
      return 1;
    }
    case CTL_LIST_MSG_DRAW_TEXT:
    case CTL_LIST_MSG_DRAW_TEXT_DISABLED:
    case CTL_LIST_MSG_DRAW_TEXT_SELECTED: {
      auto *rec = (const CtlListDrawTextRec *)param;
      if (!rec)
        return 1;
      // The three messages differ only in colour, so they share one path. The last branch is the
      // selected text.
      uint32_t color = hdr->msgId == CTL_LIST_MSG_DRAW_TEXT            ? TEXT_NORMAL
                       : hdr->msgId == CTL_LIST_MSG_DRAW_TEXT_DISABLED ? TEXT_DISABLED
                                                                       : TEXT_HIGHLIGHTED;
      FrameContentAddText(frame, rec->text, rec->length, rec->rect, rec->layoutFlags, -1,
                          rec->effects | 0x10, color, rec->params, rec->models,
                          FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlPageProc;
      return 1;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    case CTL_PAGE_MSG_GET_LAYOUT:
      // A non-null param asks for a variant that gets an all-zero layout. Only a null param yields
      // the body and tab skins defined below.
      if (extra)
        *(CtlPageLayout *)extra = param ? CtlPageLayout{}
                                        : CtlPageLayout{UiCtlPageBodyProc, UiCtlPageTabProc,
                                                        8, 0, -2, 26, 0};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlPageBodyProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      // The grid is added only when the lowest layer is being rebuilt. The message then goes on to
      // the default handler, so its drawing is kept as well.
      if (draw->dirtyLayers & 0x1)
        UiCtlAddGrid(hdr->frameId, draw->frameRect, PAGE_ART_BODY, Coord2u(32, 32), 0);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {8, 8, 8, 12};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlPageTabProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw->dirtyLayers & 0x1)
        UiCtlAddGrid(frame, draw->frameRect,
                     CtlBtnIsChecked(frame) ? PAGE_ART_TAB_SELECTED : PAGE_ART_TAB,
                     Coord2u(32, 32), 0);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        // The two vertical insets add up to 16 in both states, 4 + 12 or 2 + 14. Selecting a tab
        // therefore moves its label by 2 without changing the height left for it.
        bool selected = CtlBtnIsChecked(frame);
        *(FrameRect *)extra = {16, selected ? 4.0f : 2.0f, 16, selected ? 12.0f : 14.0f};
      }
      return 1;
    case CTL_BTN_MSG_DRAW_LABEL: {
      auto *text = (const FrameTextParams *)param;
      uint32_t color = FrameIsEnabled(frame) ? 0xFFFFFFFF : TEXT_DISABLED;
      // The fields d and e carry pointers as integers and are cast back to the types the text call
      // expects.
      FrameContentAddText(frame, text->text, text->length, text->rect, text->a, -1, text->b | 0x40,
                          color, (FrameTextLayoutParams *)(uintptr_t)text->d,
                          (TArray<HGrModel> *)(uintptr_t)text->e, FRAME_CONTENT_LAYER_TEXT);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlTextItemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  // Being disabled wins over being selected, so a selected item that is disabled still shows grey.
  // The state is read when the colour is asked for, not once at creation.
  auto color = [frame] {
    return !FrameIsEnabled(frame)         ? TEXT_DISABLED
           : CtlTextSelIsSelected(frame) ? TEXT_HIGHLIGHTED
                                          : TEXT_NORMAL;
  };
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlTextSelProc;
      return 1;
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {1, 0, 1, 2};
      return 1;
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
      return AddTextRecord(frame, (const FrameTextContentRec *)param, 0x10, color());
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
      // The number differs from the item's text only in one more effect bit, 0x11 against 0x10.
      return AddTextRecord(frame, (const FrameTextContentRec *)param, 0x11, color());
    case CTL_TEXTSEL_MSG_DRAW_BACKGROUND: {
      auto *draw = (const FrameDrawRec *)param;
      // The mouse-over look is given only to items that can be selected. The message returns 1
      // even when nothing is drawn, which keeps the base class from drawing its own background.
      if (draw && (draw->dirtyLayers & 0x20))
        UiArtAddStateBackground(frame, draw->clientRect, 5, CtlTextSelIsSelected(frame),
                                CtlTextSelIsSelectable(frame) && FrameIsMouseOver(frame),
                                nullptr);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlBulletProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlImageListProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      // A list that is still set here would be overwritten and its handle lost.
      ASSERT_MSG(!s_bulletImageList, "!s_bulletImageList");
      s_bulletImageList = UiCtlCreateImageList(2, UI_CTL_TEX_OP, 18, Coord2u(13, 13),
                                               Coord2u(32, 16), BULLET_ART, 2);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_bulletImageList);
      s_bulletImageList = nullptr;
      return 1;
    // The image can be sent only once the frame exists, and it relies on class init having made
    // the list. The bullet starts at image 0, which is its on state.
    case FRAME_MSG_CREATED: {
      CtlImageListImage image = {s_bulletImageList, 0};
      FrameSendMessage(frame, CTL_IMAGE_LIST_MSG_SET_IMAGE, &image, nullptr);
      break;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 2, 0};
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      // A fixed size whatever room is offered, smaller than the 13 by 13 images in the list.
      if (measure && measure->desired)
        *measure->desired = {10, 10};
      return 1;
    }
    case BULLET_MSG_SET:
      // Note the reversed order: true picks image 0 and false picks image 1.
      FrameSendMessage(frame, CTL_IMAGE_LIST_MSG_SET_INDEX, (void *)(uintptr_t)(param ? 0 : 1),
                       nullptr);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Builds on UiCtlBtnProc, adds its own style bits and replaces the button's art with one image
// from a shared list.
int32_t UiCtlBtnExpandProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseProc = UiCtlBtnProc;
      *query->style |= EXPAND_STYLE;
      return 1;
    }
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_imageList, "!s_imageList");
      s_imageList = UiCtlCreateImageList(17, UI_CTL_TEX_OP, 26, Coord2u(16, 16), Coord2u(32, 32),
                                         EXPAND_ART, 4);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(s_imageList, "s_imageList");
      HandleCloseSafe(s_imageList);
      s_imageList = nullptr;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      // Only requests of kind 0 are replaced by the image. The others keep the look of the base
      // button.
      if (request->kind != 0)
        break;
      // Gives 0 for unchecked, 1 for unchecked under the mouse, 2 for checked and 3 for checked
      // under the mouse. For example, checked without the mouse is 3 - 0 - 1 = 2. The lowest case
      // is exactly 0, so the unsigned value never wraps.
      uint32_t image = 3 - (CtlBtnIsChecked(frame) ? 0 : 2) - (FrameIsMouseOver(frame) ? 0 : 1);
      FrameContentAddImage(frame, request->rect, s_imageList, image, request->layer,
                           request->model);
      return 1;
    }
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlLabelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlTextProc;
      return 1;
    case FRAME_MSG_CREATE:
      // The style is set first, then the message goes on so that the base text control can finish
      // its own creation.
      FrameSetTextStyle(frame, 8);
      break;
    case FRAME_MSG_GET_INSETS:
      if (extra) {
        // Half a line above and half below: with a font height of 14, a padded label gets 7 on
        // both sides and so grows by one line in all. Without the style bit there is no padding.
        float pad = (hdr->style & LABEL_STYLE_PADDED) ? FrameGetFontHeight(frame) / 2 : 0;
        *(FrameRect *)extra = {0, pad, 0, pad};
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

namespace {

constexpr uint32_t LIST_BACK_ART = 142998;

// A list that opened upwards, above its edit, shows its art upside down.
bool ListBackOpensUp(uint32_t frame) {
  uint32_t parent = FrameGetParent(frame);
  // With no parent there is nothing to compare with, so the list counts as opening downwards.
  if (!parent)
    return false;
  FramePoint pos, size, parentSize;
  FrameGetPlacement(frame, &pos, &size, nullptr, nullptr);
  FrameGetPlacement(parent, nullptr, &parentSize, nullptr, nullptr);
  // Compares the centres of the list and its parent, with y growing upwards. For a parent 20 high,
  // a list 100 high placed at y = 20 has its centre at 70, above 10, so it opens up. At y = -100
  // its centre is -50 and it opens down.
  return pos.y + size.y / 2 > parentSize.y / 2;
}

}  // namespace

// Draws the back of a drop-down list. Both the art and the insets ask ListBackOpensUp at the
// moment they are needed, so they agree with each other and follow the list if it is placed on the
// other side.
int32_t UiCtlListBackProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = UiCtlViewProc;
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (request->kind != 0)
        break;
      // Each 32-unit cell of the art is cut into three equal parts for the grid's borders.
      const float third = 32.0f / 3;
      const FrameRect &r = request->rect;
      if (ListBackOpensUp(frame)) {
        // Top and bottom swapped: the grid runs from the top edge down.
        const float margins[4] = {third, -third, third, -third};
        // The rectangle runs from y1 to y0, so its height is negative. The vertical margins are
        // negative too, or they would point out of the rectangle.
        FrameContentAddArtGrid(frame, {r.x0, r.y1, r.x1, r.y0}, margins,
                               UiCtlArt(LIST_BACK_ART).text, Coord2u(32, 32), UI_CTL_TEX_OP, 0,
                               request->layer, request->model);
      } else {
        UiCtlAddGrid(frame, r, LIST_BACK_ART, Coord2u(32, 32), request->layer, request->model);
      }
      return 1;
    }
    case FRAME_MSG_GET_INSETS:
      // The insets 2 and 4 swap together with the art, which keeps the contents in the same place
      // relative to the flipped border.
      if (extra)
        *(FrameRect *)extra = ListBackOpensUp(frame) ? FrameRect{4, 2, 4, 4}
                                                      : FrameRect{4, 4, 4, 2};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiCtlEditAutoCompleteProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlEditAutoCompleteProc;
      return 1;
    case FRAME_MSG_CREATE:
      // The edit box skin is stacked on the same frame rather than named as the base, since the
      // base must be the auto-complete control.
      FrameAddClass(hdr->frameId, UiCtlEditBoxProc, 0);
      break;
    case CTL_EDITAC_MSG_GET_LAYOUT:
      // Hands the control the text item skin and the list back skin from above, which is how the
      // pop-up gets the same look as the other lists.
      if (extra)
        *(CtlEditAutoCompleteLayout *)extra = {UiCtlTextItemProc, UiCtlListBackProc, 1, -1,
                                               0, 0, 100};
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

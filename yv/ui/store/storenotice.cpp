// The account pages' inline notice: an icon that tells whether the field
// beside it is in error, followed by a text.
#include <algorithm>

#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/store/store.h"

namespace {

enum : uint32_t {
  CHILD_IMAGE = 0,
  CHILD_TEXT = 1,
  IMAGE_ERROR = 3,
  IMAGE_FINE = 1,
  NOTICE_IMAGES = 4,
  ART_TEX_OP = 7,
};

// One list shared by all notices, created when the class is set up and closed when it shuts down.
HFrameImageList sm_imageList;

// Keeps no data of its own: the text id arrives packed into the create pointer and goes straight
// to the text child.
struct Notice : ctlinstance<Notice> {
  void OnCreate(void *createParam) {
    const uint32_t textId = (uint32_t)(uintptr_t)createParam;
    // No image until the page says which one.
    FrameCreate(m_frameId, 0, CHILD_IMAGE, CtlImageListProc, nullptr, nullptr);
    FrameCreate(m_frameId, 0, CHILD_TEXT, CtlTextProc, (void *)TextEncodeId(textId), nullptr);
  }
};

// Used for both measuring and layout, so the size a notice asks for matches how it is arranged. A
// missing image list or text child counts as size zero.
void Sizes(uint32_t frame, FramePoint *image, FramePoint *text, float *gap) {
  *image = *text = {};
  if (sm_imageList)
    FrameImageListGetImageSize(image, sm_imageList);
  if (uint32_t child = FrameGetChild(frame, CHILD_TEXT))
    FrameMeasure(text, child, FramePoint{0, 0});
  *gap = FrameGetFontHeight(frame) / 2;
}

}  // namespace

// Class messages and create are handled before the instance check, because no notice object is
// attached to the frame at that point.
int32_t StoreErrorNoticeProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      ASSERT_MSG(!sm_imageList, "!sm_imageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(STORE_ART_NOTICE, path);
      // Images of 32 by 32 in an area of 64 by 64 make two rows of two, which is the 4 in
      // NOTICE_IMAGES.
      sm_imageList = FrameImageListCreateFromArt(0, ART_TEX_OP, 0, Coord2u(32, 32), Coord2u(64, 64),
                                                 path, NOTICE_IMAGES);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_imageList, "sm_imageList");
      HandleCloseSafe(sm_imageList);
      sm_imageList = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      Notice::Create(hdr, param);
      return FrameDefProc(hdr, param, extra);
  }
  // Without an instance, the messages below are left to the default handler.
  if (!hdr->param || !*hdr->param)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      Notice::Destroy(hdr);
      break;
    case STORE_NOTICE_MSG_SET_ERROR:
      if (uint32_t image = FrameGetChild(frame, CHILD_IMAGE); image && sm_imageList) {
        // param is used only as a flag: null shows the fine image, and any other value shows the
        // error one.
        const CtlImageListImage shown = {sm_imageList, param ? (int32_t)IMAGE_ERROR
                                                             : (int32_t)IMAGE_FINE};
        CtlImageListSetImage(image, &shown);
      }
      return 1;
    case FRAME_MSG_LAYOUT:
      if (const auto *layout = (const FrameLayoutRec *)param) {
        FramePoint image, text;
        float gap;
        Sizes(frame, &image, &text, &gap);
        // Both children are centred vertically: in a client height of 40, an image 32 high sits at
        // y = 4. The text starts one gap to the right of the image.
        if (uint32_t child = FrameGetChild(frame, CHILD_IMAGE))
          FrameSetRect(child, {0, (layout->clientHeight - image.y) / 2}, image);
        if (uint32_t child = FrameGetChild(frame, CHILD_TEXT))
          FrameSetRect(child, {image.x + gap, (layout->clientHeight - text.y) / 2}, text);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *measure = (const FrameMeasureRec *)param; measure && measure->desired) {
        FramePoint image, text;
        float gap;
        // The width is image, gap and text side by side: 32 + 8 + 100 = 140 with a font height of
        // 16. The taller of the two sets the height.
        Sizes(frame, &image, &text, &gap);
        *measure->desired = {image.x + text.x + gap, std::max(image.y, text.y)};
      }
      return 1;
  }
  return FrameDefProc(hdr, param, extra);
}

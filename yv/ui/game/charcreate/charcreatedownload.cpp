// The download indicator: a short text and one small icon for each
// equipment slot whose item is still downloading. Icons fade in and out and
// slide to their new places in one second.
#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/game/charcreate/charcreateart.h"
#include "yv/ui/game/charcreate/charcreatedoll.h"

namespace {

enum : uint32_t {
  TEXT_DOWNLOADING = 684,
  TEXT_STYLE = 0x22000,
  ICON_COUNT = 8,
};
constexpr float FADE_SECONDS = 0.5f, ICON_SIZE = 24, ICON_GAP = 4, ICON_STEP = 28;

// Image of each item equip slot 0..8.
constexpr uint32_t SLOT_ICONS[CR_DOLL_EQUIP_SLOTS] = {8, 8, 2, 3, 4, 5, 6, 2, 2};

HFrameImageList s_imageList;

// Where one icon stands in its slide, as x positions within the frame. The icon is placed at from
// + t * (to - from), so t has to stay within 0..1 to keep it between the two.
struct Entry {
  float from = 0;
  float to = 0;
  float t = 0;
  uint32_t equipSlot = 0;
};

// State of one indicator frame. Messages edit m_list, Replace turns the new order into fresh
// targets, and MoveIcons carries the result to the icon frames. An icon's child code is its equip
// slot plus 1 in Waiting, MoveIcons and Done alike, so slot 3 is child 4.
struct Download {
  uint32_t m_frameId = 0;
  float m_width = 0;
  float m_height = 0;
  std::vector<Entry> m_list;  // arrival order
};

float TextWidth(const Download *d) {
  const uint32_t text = FrameGetChild(d->m_frameId, CR_DOWNLOAD_CHILD_TEXT);
  if (!text)
    return 0;
  FramePoint size = {};
  FrameMeasure(&size, text, {0, d->m_height});
  return size.x;
}

// A slide from 160 to 132 stands at 153 when t is 0.25.
float CurrentX(const Entry &e) {
  return e.from + e.t * (e.to - e.from);
}

// Has to run after m_list changes, since an entry's index decides its place. A slide restarts from
// where the icon is now, so a change in mid-slide causes no jump. The current position must be
// taken before to and t are overwritten, because CurrentX reads them.
void Replace(Download *d) {
  const float textWidth = TextWidth(d);
  for (uint32_t i = 0; i < d->m_list.size(); ++i) {
    Entry &e = d->m_list[i];
    e.from = CurrentX(e);
    e.to = CrDownloadIconX(textWidth, i);
    e.t = 0;
  }
}

// Goes by the list, so an icon whose slot Done has dropped stays where it was while it fades out.
void MoveIcons(const Download *d) {
  for (const Entry &e : d->m_list)
    if (uint32_t icon = FrameGetChild(d->m_frameId, (int32_t)e.equipSlot + 1))
      FrameSetRect(icon, {CurrentX(e), 0}, {ICON_SIZE, ICON_SIZE});
}

void Waiting(Download *d, uint32_t equipSlot) {
  // Slots without an image are ignored, which also keeps out numbers past the end of the slot
  // table.
  if (CrDownloadSlotIcon(equipSlot) == CR_DOWNLOAD_ICON_NONE)
    return;
  // A repeated message for a listed slot changes nothing, so its icon does not fade in again.
  for (const Entry &e : d->m_list)
    if (e.equipSlot == equipSlot)
      return;
  const uint32_t f = d->m_frameId;
  // The text fades in with the first entry, so this test has to come before the push_back.
  if (d->m_list.empty())
    if (uint32_t text = FrameGetChild(f, CR_DOWNLOAD_CHILD_TEXT))
      FrameFadeOpacity(text, 0, 1, FADE_SECONDS, 0);
  Entry entry;
  entry.equipSlot = equipSlot;
  // The size before the push is the index the entry is about to get: with two entries listed, the
  // newcomer takes index 2.
  entry.from = entry.to = CrDownloadIconX(TextWidth(d), (uint32_t)d->m_list.size());
  d->m_list.push_back(entry);
  const int32_t code = (int32_t)equipSlot + 1;
  // Done fades an icon out but leaves its frame, so a slot that waits again can find the old one
  // under this code. It has to go before a new child takes the code.
  if (uint32_t old = FrameGetChild(f, code))
    FrameDestroy(old);
  CtlImgImage image = {};
  // Without an image list the material stays null, and the slot still gets its entry and its
  // frame.
  if (s_imageList) {
    FramePoint texDims = {}, texPos = {};
    image.material = FrameImageListGetImage(s_imageList, CrDownloadSlotIcon(equipSlot), &texDims,
                                            &texPos);
    image.uvPos = texPos;
    image.uvSize = texDims;
  }
  image.artSize = {ICON_SIZE, ICON_SIZE};
  const uint32_t icon = FrameCreate(f, 0, code, CtlImgProc, &image, nullptr);
  // Closed only after FrameCreate, which is handed the material through image.
  HandleCloseSafe(image.material);
  if (icon) {
    FrameSetOpacity(icon, 0);
    FrameFadeOpacity(icon, 0, 1, FADE_SECONDS, 0);
  }
  Replace(d);
  // The newcomer starts at its own place rather than sliding in.
  Entry &added = d->m_list.back();
  added.from = added.to;
  MoveIcons(d);
}

// Drops the slot and closes the gap it leaves. The icon's frame is kept so that it can be seen
// fading. A slot that is not listed is ignored, so a second message does not restart the fade.
void Done(Download *d, uint32_t equipSlot) {
  auto it = std::find_if(d->m_list.begin(), d->m_list.end(),
                         [&](const Entry &e) { return e.equipSlot == equipSlot; });
  if (it == d->m_list.end())
    return;
  if (uint32_t icon = FrameGetChild(d->m_frameId, (int32_t)equipSlot + 1))
    FrameFadeOpacity(icon, 1, 0, FADE_SECONDS, 0);
  d->m_list.erase(it);
  Replace(d);
  // Tested after the erase, so the text fades out together with the last icon.
  if (d->m_list.empty())
    if (uint32_t text = FrameGetChild(d->m_frameId, CR_DOWNLOAD_CHILD_TEXT))
      FrameFadeOpacity(text, 1, 0, FADE_SECONDS, 0);
}

void Tick(Download *d, float dt) {
  // t stops at 1. With a dt of 0.25 a slide takes four ticks, and a long dt cannot carry an icon
  // past its place.
  for (Entry &e : d->m_list)
    e.t = std::min(1.0f, e.t + dt);
  MoveIcons(d);
}

}  // namespace

uint32_t CrDownloadSlotIcon(uint32_t equipSlot) {
  return equipSlot < CR_DOLL_EQUIP_SLOTS ? SLOT_ICONS[equipSlot] : CR_DOWNLOAD_ICON_NONE;
}

// With a text 100 wide, index 0 lies at 104 and index 2 at 160: the step of 28 is the icon's 24
// plus a gap of 4.
float CrDownloadIconX(float textWidth, uint32_t index) {
  return textWidth + ICON_GAP + (float)index * ICON_STEP;
}

int32_t CrDownloadProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      // The image list belongs to the class and not to one frame, so it is built once and must be
      // gone again, through the shutdown message, before another init.
      ASSERT_MSG(!s_imageList, "!s_imageList");
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(CR_ART_DOWNLOAD_ICONS, path);
      s_imageList = FrameImageListCreateFromArt(0, 7, 0, Coord2u(32, 32), Coord2u(128, 64), path,
                                                ICON_COUNT);
      return FrameDefProc(hdr, param, extra);
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_imageList);
      s_imageList = nullptr;
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CREATE:
      if (Download *d = CtlRecordCreate<Download>(hdr)) {
        d->m_frameId = hdr->frameId;
        if (uint32_t text = FrameCreate(hdr->frameId, TEXT_STYLE, CR_DOWNLOAD_CHILD_TEXT,
                                        CtlTextProc, (void *)TextEncodeId(TEXT_DOWNLOADING),
                                        nullptr))
          FrameSetOpacity(text, 0);
        // Tick is driven by this message; without the registration the icons would not slide.
        FrameRegisterMessage(hdr->frameId, FRAME_MSG_RENDER);
      }
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Download>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  // The messages below need the record, so a frame that has none takes the default path.
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  Download *d = CtlRecordGet<Download>(hdr);
  if (!d)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_LAYOUT:
      if (auto *rec = (const FrameLayoutRec *)param) {
        d->m_width = rec->clientWidth;
        // Stored before the text is placed, because TextWidth measures against m_height.
        d->m_height = rec->clientHeight;
        if (uint32_t text = FrameGetChild(d->m_frameId, CR_DOWNLOAD_CHILD_TEXT))
          FrameSetRect(text, {0, 0}, {TextWidth(d), d->m_height});
        return 1;
      }
      break;
    case CR_DOWNLOAD_MSG_WAITING:
      // The slot number travels in the pointer value itself; param is not dereferenced here.
      Waiting(d, (uint32_t)(uintptr_t)param);
      return 1;
    case CR_DOWNLOAD_MSG_DONE:
      Done(d, (uint32_t)(uintptr_t)param);
      return 1;
    case FRAME_MSG_RENDER:
      // Here param does point to data, the time step. Without it the slides stand still, and the
      // message goes on to the default procedure either way.
      if (param)
        Tick(d, *(const float *)param);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The bundle button.
#include "yv/ui/game/gmbundle.h"

#include <algorithm>

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/ccquery.h"
#include "yv/char/cli/ccreq.h"
#include "yv/char/cli/ccstat.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  BUTTON_STYLE = 0x20380,
  TEXT_DROP_BUNDLE = 762,
  NOTIFY_CLICK = 6,
};
constexpr float FADE_SECONDS = 0.15f;

// The entries are matched by position: controlled agent, its bundle, then the drop.
const GmBundleServices DEFAULT_SERVICES = {
    CharCliAgentGetControlled,
    CharCliAgentGetBundle,
    CharCliDropBundle,
};
// Only the pointer is kept, so an installed table must outlive its use, unlike the copied one in
// gmapi.cpp.
const GmBundleServices *s_services = &DEFAULT_SERVICES;

// Per-frame state, made on FRAME_MSG_CREATE and released on FRAME_MSG_DESTROY. m_bundle is 0 while
// nothing is carried.
struct Bundle {
  uint32_t m_frameId = 0;
  uint32_t m_bundle = 0;
};

uint32_t Button(const Bundle *b) {
  return FrameGetChild(b->m_frameId, GM_BUNDLE_CHILD_BUTTON);
}

// A change between two bundles keeps the button as it is; only taking the
// first one or losing the last fades.
void SetBundle(Bundle *b, uint32_t bundle) {
  const uint32_t button = Button(b);
  // With m_bundle going 0, 5, 9, 0 the button fades in at 5, stays as it is at 9 and fades out at
  // the last 0. It is disabled before the fade out starts, not after it ends.
  if (b->m_bundle && !bundle && button) {
    FrameEnable(button, false);
    FrameFadeOpacity(button, 1, 0, FADE_SECONDS, 0);
  } else if (!b->m_bundle && bundle && button) {
    FrameEnable(button, true);
    FrameFadeOpacity(button, 0, 1, FADE_SECONDS, 0);
  }
  // Stored last, because the tests above compare the old value with the new one, and stored even
  // when there is no button.
  b->m_bundle = bundle;
}

void Notice(Bundle *b, uint32_t msgId, const uint32_t *rec) {
  // The record starts with the agent id, and notices about agents other than the controlled one
  // are dropped. rec[1], the new bundle, is read only for a taken notice.
  if (!rec || rec[0] != s_services->controlledAgent())
    return;
  if (msgId == UI_MSG_CHAR_BUNDLE_TAKEN)
    SetBundle(b, rec[1]);
  else if (msgId == UI_MSG_CHAR_BUNDLE_DROPPED)
    SetBundle(b, 0);
}

}  // namespace

// Cases that break still reach FrameDefProc at the end; those that return 1 have answered the
// message in full.
int32_t GmBundleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (!hdr->param)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      Bundle *b = CtlRecordCreate<Bundle>(hdr);
      if (!b)
        break;
      b->m_frameId = hdr->frameId;
      FrameSetMouseFlags(hdr->frameId, 0, ~0u);
      if (uint32_t button = FrameCreate(hdr->frameId, BUTTON_STYLE, GM_BUNDLE_CHILD_BUTTON,
                                        UiCtlBtnProc, nullptr, nullptr)) {
        CtlBtnSetCodedText(button, TextEncodeId(TEXT_DROP_BUNDLE));
        // Disabled and transparent is the state that matches m_bundle being 0, so the first
        // SetBundle can treat a held bundle as newly taken.
        FrameEnable(button, false);
        FrameSetOpacity(button, 0);
      }
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_BUNDLE_TAKEN);
      FrameRegisterMessage(hdr->frameId, UI_MSG_CHAR_BUNDLE_DROPPED);
      // Picks up a bundle already carried when the window opens. The button must exist by now,
      // since SetBundle looks it up in order to fade it in.
      SetBundle(b, s_services->agentBundle(s_services->controlledAgent()));
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Bundle>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (Bundle *b = CtlRecordGet<Bundle>(hdr); b && param) {
        auto *rec = (const FrameLayoutRec *)param;
        if (uint32_t button = Button(b))
          FrameSetRect(button, {0, 0}, {rec->clientWidth, rec->clientHeight});
        return 1;
      }
      break;
    case FRAME_MSG_MEASURE:
      if (Bundle *b = CtlRecordGet<Bundle>(hdr)) {
        auto *rec = (const FrameMeasureRec *)param;
        const uint32_t button = Button(b);
        if (rec && rec->desired && button) {
          FramePoint size = {0, 0};
          FrameMeasure(&size, button, {rec->availWidth, rec->availHeight});
          // The button's width is raised to the width on offer but never cut to it: with 200
          // available, 120 becomes 200 and 260 stays 260. The height stays as measured.
          size.x = std::max(size.x, rec->availWidth);
          *rec->desired = size;
          return 1;
        }
      }
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      if (n && n->childCode == GM_BUNDLE_CHILD_BUTTON && n->notifyId == NOTIFY_CLICK) {
        // The click leaves m_bundle and the button alone; the fade out comes with the
        // UI_MSG_CHAR_BUNDLE_DROPPED notice.
        s_services->dropBundle();
        return 1;
      }
      break;
    }
    default:
      // These two ids are compared here rather than given cases of their own, and a notice goes on
      // to FrameDefProc after it is handled.
      if (Bundle *b = CtlRecordGet<Bundle>(hdr);
          b && (hdr->msgId == UI_MSG_CHAR_BUNDLE_TAKEN || hdr->msgId == UI_MSG_CHAR_BUNDLE_DROPPED))
        Notice(b, hdr->msgId, (const uint32_t *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

const GmBundleServices *GmBundleSetServices(const GmBundleServices *services) {
  // The old pointer is returned so that a caller can put it back later; null selects the defaults.
  const GmBundleServices *previous = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return previous;
}

const GmBundleServices *GmBundleDefaultServices() {
  return &DEFAULT_SERVICES;
}

// The rig of the scroll bar and scrolling view tests: a host frame that
// logs its children's notifications and may follow a bar's position
// requests as a real parent does, and a skin class that answers the bar's
// metrics and logs its element requests.
#pragma once

#include <string>
#include <vector>

#include "engine/controls/ctlbtn_test.h"
#include "engine/controls/ctlscroll.h"

struct ScrollHeard {
  int32_t code;
  uint32_t id;
  int32_t value;
  bool operator==(const ScrollHeard &) const = default;
};

struct ScrollRequest {
  uint32_t kind;
  FrameRect rect;
  uint32_t layer;
};

inline std::vector<ScrollHeard> g_scrollHeard;
inline std::vector<ScrollRequest> g_scrollRequests;
inline CtlScrollMetrics g_scrollMetrics = {0, 0};
// The host sets the position a bar asks for, and pages by the bar's size.
inline bool g_scrollFollow = false;

inline int32_t ScrollHostProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  auto *rec = (const FrameNotifyRec *)param;
  if (hdr->msgId == FRAME_MSG_CHILD_NOTIFY && rec->notifyId >= FRAME_NOTIFY_EX) {
    int32_t value = (int32_t)(intptr_t)rec->a;
    g_scrollHeard.push_back({rec->childCode, rec->notifyId, value});
    if (g_scrollFollow && FrameHasClass(rec->childId, CtlScrollProc)) {
      int32_t pos = CtlScrollGetPos(rec->childId);
      int32_t page = (int32_t)CtlScrollGetSize(rec->childId);
      switch (rec->notifyId) {
        case CTL_SCROLL_NOTIFY_POSITION: CtlScrollSetPos(rec->childId, value); break;
        case CTL_SCROLL_NOTIFY_LINE_NEXT: CtlScrollSetPos(rec->childId, pos + 1); break;
        case CTL_SCROLL_NOTIFY_LINE_PREV: CtlScrollSetPos(rec->childId, pos - 1); break;
        case CTL_SCROLL_NOTIFY_PAGE_NEXT: CtlScrollSetPos(rec->childId, pos + page); break;
        case CTL_SCROLL_NOTIFY_PAGE_PREV: CtlScrollSetPos(rec->childId, pos - page); break;
        default: break;
      }
    }
  }
  return FrameDefProc(hdr, param, extra);
}

inline int32_t ScrollSkinProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == CTL_SCROLL_MSG_GET_METRICS) {
    *(CtlScrollMetrics *)extra = g_scrollMetrics;
    return 1;
  }
  if (hdr->msgId == FRAME_MSG_CONTENT_REQUEST) {
    auto *request = (const FrameContentRequest *)param;
    if (request->kind >= CTL_SCROLL_CONTENT_NEXT_ARROW && request->kind <= CTL_SCROLL_CONTENT_THUMB)
      g_scrollRequests.push_back({request->kind, request->rect, request->layer});
  }
  return FrameDefProc(hdr, param, extra);
}

class ScrollRigTest : public CtlRigTest {
protected:
  void SetUp() override {
    CtlRigTest::SetUp();
    g_scrollHeard.clear();
    g_scrollRequests.clear();
    g_scrollMetrics = {0, 0};
    g_scrollFollow = false;
    m_host = FrameCreate(m_parent, 0, 1, ScrollHostProc, nullptr, nullptr);
    FrameSetRect(m_host, {0, 0}, {400, 300});
  }
  uint32_t MakeBar(uint32_t style, int32_t code, FramePoint pos, FramePoint size) {
    uint32_t bar = FrameCreate(m_host, style, code, CtlScrollProc, nullptr, nullptr);
    FrameAddClass(bar, ScrollSkinProc, 0);
    FrameSetRect(bar, pos, size);
    return bar;
  }
  // What the host heard since the last call.
  std::vector<ScrollHeard> Heard() {
    std::vector<ScrollHeard> out;
    out.swap(g_scrollHeard);
    return out;
  }

  uint32_t m_host = 0;
};

inline std::ostream &operator<<(std::ostream &out, const ScrollHeard &h) {
  return out << "{" << h.code << ", " << h.id << ", " << h.value << "}";
}

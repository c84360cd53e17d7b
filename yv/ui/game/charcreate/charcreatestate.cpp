// The wizard's state bar (a clickable row of the six states, the current
// one labelled) and the camera help of the name state.
#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "engine/controls/ctlimg.h"
#include "engine/frame/frmouse.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/ui/game/charcreate/charcreatectx.h"
#include "yv/ui/game/charcreate/charcreatewin.h"
#include "yv/ui/uiart.h"
#include "yv/ui/uipregame.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows the wizard's progress as a centred row of tabs, one for each creation state, and lets a
// left click go to that state. UpdateBar reads the current state from the context, sends it to the
// tabs and asks for a new layout, because the current tab widens to hold its label. The same pass
// sets the camera mode of the scene frame. Bar and tab each keep a heap record in their frame's
// parameter slot, made on create and freed on destroy. The camera help is a separate panel of text
// and image that keeps no record.
constexpr float TAB_SIZE = 32, TAB_END = 16;

enum : uint32_t {
  LAYOUT_TYPES = 3,
  TAB_MSG_STATE = 70,  // param: the current state
  TEXT_CAMERA_HELP = 438,
};

// Text ids indexed by state, so the order must follow the CR_STATE_* values.
const uint32_t s_labelText[CREATE_STATES] = {348, 349, 351, 346, 347, 350};

void ArtPath(uint32_t fileId, char16_t path[FILE_ID_PATH_CHARS]) { FileIdToPath(fileId, path); }

// ---- State tab ----------------------------------------------------------------

struct TabCreate {
  uint32_t index;
  uint32_t state;
  uint32_t layoutType;
};

// Filled by position when the tab is created; a change in the order of the fields must be made
// there too.
struct TabRecord {
  uint32_t current;  // CREATE_STATES until told
  uint32_t frame;
  uint32_t layoutType;
  uint32_t state;
};

void DrawTab(const TabRecord *t, const FrameDrawRec *draw) {
  if (!(draw->dirtyLayers & 1))
    return;
  char16_t path[FILE_ID_PATH_CHARS];
  ArtPath(CHAR_CREATE_ART_TAB, path);
  const FrameRect &r = draw->clientRect;
  if (t->current == t->state) {
    // A band: the art's end pieces and its stretched middle, rows 1..63.
    float w = r.x1 - r.x0;
    // A band narrower than both end pieces halves them so that they do not overlap: 20 wide gives
    // two of 10 and an empty middle, 100 wide gives 16, 68 and 16.
    float end = w < 2 * TAB_END ? w / 2 : TAB_END;
    FrameRect left = {r.x0, r.y0, r.x0 + end, r.y1};
    FrameRect middle = {r.x0 + end, r.y0, r.x1 - end, r.y1};
    FrameRect right = {r.x1 - end, r.y0, r.x1, r.y1};
    FrameContentAddArt(t->frame, left, path, Coord2u(64, 64), FramePoint{0, 1},
                       FramePoint{TAB_END, 62}, 4, 0, 0, nullptr);
    FrameContentAddArt(t->frame, middle, path, Coord2u(64, 64), FramePoint{TAB_END, 1},
                       FramePoint{64 - 2 * TAB_END, 62}, 4, 0, 0, nullptr);
    FrameContentAddArt(t->frame, right, path, Coord2u(64, 64), FramePoint{64 - TAB_END, 1},
                       FramePoint{TAB_END, 62}, 4, 0, 0, nullptr);
    return;
  }
  // The square keeps its size and is centred in whatever rectangle the tab was given.
  float x = r.x0 + ((r.x1 - r.x0) - TAB_SIZE) / 2, y = r.y0 + ((r.y1 - r.y0) - TAB_SIZE) / 2;
  FrameRect square = {x, y, x + TAB_SIZE, y + TAB_SIZE};
  // Image 2 (lower left of the art): a step; image 1 (upper right) marks a
  // step already taken.
  FrameContentAddArt(t->frame, square, path, Coord2u(64, 64), FramePoint{0, TAB_SIZE},
                     FramePoint{TAB_SIZE, TAB_SIZE}, 4, 0, 0, nullptr);
  // Drawn over the step image. The first test keeps the initial value CREATE_STATES, which is
  // above every state, from marking all tabs as taken.
  if (t->current < CREATE_STATES && t->state < t->current)
    FrameContentAddArt(t->frame, square, path, Coord2u(64, 64), FramePoint{TAB_SIZE, 0},
                       FramePoint{TAB_SIZE, TAB_SIZE}, 4, 0, 0, nullptr);
}

}  // namespace

int32_t CharCreateStateTabProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Null until the create message has stored the record and again after destroy, so the cases that
  // use it test it first.
  TabRecord *t = (TabRecord *)(hdr->param ? *hdr->param : nullptr);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const TabCreate *create = param ? *(const TabCreate *const *)param : nullptr;
      ASSERT_MSG(create, "createParam");
      ASSERT_MSG(create->state < CREATE_STATES, "createParam.state < CREATE_STATES");
      ASSERT_MSG(create->layoutType < LAYOUT_TYPES, "createParam.layoutType < LAYOUT_TYPES");
      // CREATE_STATES as the current state matches no tab, so no tab looks current before the
      // first TAB_MSG_STATE.
      t = new (MEM_ALLOC(sizeof(TabRecord), 0)) TabRecord{CREATE_STATES, hdr->frameId,
                                                           create->layoutType, create->state};
      *hdr->param = t;
      uint32_t label = FrameCreate(hdr->frameId, 0x20300, 1, CtlTextProc, nullptr, nullptr);
      FrameSetTextStyle(label, 7);
      CtlTextSetCodedText(label, TextEncodeId(s_labelText[create->state]));
      // Hidden until TAB_MSG_STATE finds that this tab's state is the current one.
      FrameShow(label, false);
      break;
    }
    case FRAME_MSG_DESTROY:
      if (t) {
        // The record holds only plain integers, so no destructor has to run. The slot is cleared
        // so that a later message does not find the freed record.
        MemFree(t);
        *hdr->param = nullptr;
      }
      break;
    case TAB_MSG_STATE:
      if (t) {
        t->current = (uint32_t)(uintptr_t)param;
        // Only the look changes here. The tab's width changes as well, and the new layout for that
        // is asked for by the bar after it has told all tabs.
        if (uint32_t label = FrameGetChild(hdr->frameId, 1))
          FrameShow(label, t->current == t->state);
        FrameContentInvalidate(hdr->frameId);
      }
      return 0;
    case FRAME_MSG_MEASURE: {
      auto *m = (FrameMeasureRec *)param;
      float width = TAB_SIZE;
      // Only the current tab makes room for its label: a label 60 wide gives 92, every other tab
      // is 32.
      if (t && t->current == t->state) {
        FramePoint label = {};
        FrameMeasure(&label, FrameGetChild(hdr->frameId, 1), FramePoint{m->availWidth, m->availHeight});
        width += label.x;
      }
      *m->desired = FramePoint{width, TAB_SIZE};
      return 0;
    }
    case FRAME_MSG_LAYOUT: {
      auto *l = (const FrameLayoutRec *)param;
      if (uint32_t label = FrameGetChild(hdr->frameId, 1)) {
        FramePoint size = {};
        FrameMeasure(&size, label, FramePoint{l->clientWidth, l->clientHeight});
        // Centred across, and 9 above the lower edge of a band of TAB_SIZE that is itself centred
        // in the tab's height.
        FrameSetRect(label, FramePoint{(l->clientWidth - size.x) / 2, (l->clientHeight - TAB_SIZE) / 2 + 9},
                     size);
      }
      return 0;
    }
    case FRAME_MSG_DRAW:
      if (t)
        DrawTab(t, (const FrameDrawRec *)param);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- State bar ------------------------------------------------------------------

namespace {

struct BarRecord {
  CCharCreateContext *context;
  uint32_t frame;
  // The state each tab stands for, by position from the left; clicks go through this table rather
  // than use the child code as the state.
  uint32_t states[CREATE_STATES];
  uint32_t count;
  // Set on the first visit to the appearance, body or name state and not cleared again while the
  // bar exists.
  uint32_t stickyCamera;
};

void UpdateBar(BarRecord *b) {
  uint32_t state = b->context->GetCreateState();
  // A state outside the bar's range leaves tabs and camera as they were.
  if (state >= CREATE_STATES)
    return;
  for (uint32_t i = 0; i < b->count; ++i)
    if (uint32_t tab = FrameGetChild(b->frame, (int32_t)i))
      FrameSendMessage(tab, TAB_MSG_STATE, (void *)(uintptr_t)state, nullptr);
  // Must follow the messages above, since a tab measures itself by the state it was last told.
  FrameInvalidateLayout(b->frame);
  // The preview's camera: close on the face, the body or the whole figure,
  // and once it came close it stays on the figure for the first states.
  uint32_t mode;
  switch (state) {
    case CR_STATE_APPEARANCE: mode = 2; b->stickyCamera = 1; break;
    case CR_STATE_BODY: mode = 1; b->stickyCamera = 1; break;
    case CR_STATE_NAME: mode = 3; b->stickyCamera = 1; break;
    // The remaining states use mode 0 until one of the three above has been visited, and mode 3
    // from then on. Going back from the body state, for example, changes mode 1 to 3 and not to 0.
    default: mode = b->stickyCamera ? 3 : 0; break;
  }
  FrameSendMessage(b->context->GetSceneFrame(), PREGAME_MSG_SET_CAMERA_MODE,
                   (void *)(uintptr_t)mode, nullptr);
}

}  // namespace

int32_t CharCreateStateBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  BarRecord *b = (BarRecord *)(hdr->param ? *hdr->param : nullptr);
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      CCharCreateContext *context = param ? *(CCharCreateContext *const *)param : nullptr;
      ASSERT_MSG(context, "msg.createParam");
      b = new (MEM_ALLOC(sizeof(BarRecord), 0)) BarRecord{};
      b->context = context;
      b->frame = hdr->frameId;
      b->count = CREATE_STATES;
      for (uint32_t i = 0; i < CREATE_STATES; ++i)
        b->states[i] = i;
      *hdr->param = b;
      for (uint32_t i = 0; i < b->count; ++i) {
        // A local is enough, because the tab copies the values while it is being created.
        TabCreate create = {i, b->states[i], 1};
        uint32_t tab = FrameCreate(hdr->frameId, 0x100, (int32_t)i, CharCreateStateTabProc,
                                   &create, nullptr);
        FrameSetTextStyle(tab, 8);
      }
      // The tabs exist by now and get their first state here, without waiting for a CR_MSG_STATE.
      UpdateBar(b);
      FrameRegisterMessage(hdr->frameId, CR_MSG_STATE);
      FrameRegisterMessage(hdr->frameId, CR_MSG_PROFESSION);
      FrameSetZOrder(hdr->frameId, 1);
      break;
    }
    case FRAME_MSG_DESTROY:
      if (b) {
        MemFree(b);
        *hdr->param = nullptr;
      }
      break;
    case CR_MSG_STATE:
    // A new profession repeats the whole update, which also sends the camera mode to the scene
    // frame again.
    case CR_MSG_PROFESSION:
      if (b)
        UpdateBar(b);
      return 0;
    case FRAME_MSG_DRAW: {
      auto *draw = (const FrameDrawRec *)param;
      if (draw->dirtyLayers & 1)
        UiArtAddBarModel(hdr->frameId, FramePoint{draw->clientRect.x1, draw->clientRect.y1}, 0);
      break;
    }
    case FRAME_MSG_LAYOUT: {
      if (!b)
        break;
      auto *l = (const FrameLayoutRec *)param;
      FramePoint sizes[CREATE_STATES] = {};
      float total = 0;
      // All tabs are measured before any is placed, because the start of the row depends on the
      // total. Five tabs of 32 and a current one of 92 make 252; in a bar 600 wide the row starts
      // at 174.
      for (uint32_t i = 0; i < b->count; ++i) {
        FrameMeasure(&sizes[i], FrameGetChild(hdr->frameId, (int32_t)i),
                     FramePoint{l->clientWidth, l->clientHeight});
        total += sizes[i].x;
      }
      float x = (l->clientWidth - total) / 2;
      for (uint32_t i = 0; i < b->count; ++i) {
        FrameSetRect(FrameGetChild(hdr->frameId, (int32_t)i), FramePoint{x, 0}, sizes[i]);
        x += sizes[i].x;
      }
      return 0;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      // The frame system's mouse notice; its first word is the button, 0 the left.
      if (b && n->notifyId == FRAME_NOTIFY_MOUSE && n->a && ((const uint32_t *)n->a)[0] == 0 &&
          n->childCode >= 0 && (uint32_t)n->childCode < b->count) {
        // UpdateBar reads the state back from the context, so the tabs show what the context now
        // holds, not simply the tab that was clicked.
        b->context->SetState(b->states[n->childCode]);
        UpdateBar(b);
        CharCreateWinPlayClick();
      }
      return 0;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Camera help ------------------------------------------------------------------

namespace {

// The whole help picture as the image control's material.
void SetHelpImage(uint32_t image) {
  char16_t path[FILE_ID_PATH_CHARS];
  ArtPath(CHAR_CREATE_ART_CAMERA_HELP, path);
  // The texture is needed here only to build the material, so its handle is closed right after
  // that.
  HGrTexture texture = GrTextureLoad(path, 32);
  const uint32_t texOp = 0, layerFlags = 384;
  HGrMaterial material =
      GrMaterialCreate(1, &texture, &texOp, &layerFlags, nullptr, nullptr, 384, 0);
  HandleCloseSafe(texture);
  // The two points 0,0 and 1,1 take in the whole texture, shown at 64 by 128.
  CtlImgSetImage(image, material, FramePoint{0, 0}, FramePoint{1, 1}, FramePoint{64, 128});
  HandleCloseSafe(material);  // the control keeps its own reference
}

}  // namespace

int32_t CharCreateCameraHelpProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Everything is set up on creation; all later messages go to the default procedure.
  if (hdr->msgId == FRAME_MSG_CREATE) {
    uint32_t text = FrameCreate(hdr->frameId, 0, 0, CtlTextProc, nullptr, u"TxtHelp");
    CtlTextSetCodedText(text, TextEncodeId(TEXT_CAMERA_HELP));
    CtlTextSetColor(text, 0xFFFFFFFF);
    CtlTextSetLayoutParam(text, 16);
    SetHelpImage(FrameCreate(hdr->frameId, 0, 1, CtlImgProc, nullptr, u"ImgHelp"));
    FrameAddClass(hdr->frameId, UiArtPanelProc, 0);
    FrameSetFormName(hdr->frameId, u"CharCreate-CameraHelp");
  }
  return FrameDefProc(hdr, param, extra);
}

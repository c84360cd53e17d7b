// The half pages of a flip-book spread: the parchment base every half page
// draws on, the page picture, the holder a sheet swaps pages through, the
// left page (picture and page buttons) and the right page (title, number
// and text, or the seal of a missing page).
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/handle.h"
#include "base/rtl/file.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/book/bookart_internal.h"
#include "yv/ui/game/book/bookpage_internal.h"

namespace {

// Turns page numbers into what a half page shows. BOOK_PAGE_MSG_SET_PAGE passes through the host
// to the page it holds, where LeftSetPage or RightSetPage looks the page up and sets texts,
// picture and visibility of the children. Both page procs name BookPageBaseProc as their base, so
// what they leave to FrameDefProc, such as background, insets and size, is answered there. Base
// and page keep separate records for the same frame, and the base's must exist before the page's
// create code sends it a side. Clicks travel upward as notifications, which the host passes on.
constexpr float PAGE_W = 256, PAGE_H = 450;

enum : uint32_t {
  TEXT_TAKE_OUT = 69950,
  TEXT_ACTION = 31437,
  TEXT_MISSING = 69949,
  TEXT_INSERT = 69948,
  TEXT_PAGE_NUMBER = 4,
  STYLE_BUTTON = 0x20100,
  STYLE_CHILD = 0x100,
  STYLE_HINT = 0x1100,
  STYLE_VIEW = 0x20100,
  STYLE_IMAGE = 0x380,
};

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// Does nothing when the child does not exist, so callers need not check that its creation
// succeeded.
void SetText(uint32_t frame, int32_t code, const char16_t *coded) {
  if (uint32_t c = Child(frame, code))
    CtlTextSetCodedText(c, coded);
}

// ---- Base ----
struct PageBase {
  uint32_t m_frameId = 0;
  // Nonzero selects the blank variant of the left background. The right side and the cipher book
  // ignore it.
  uint32_t blank = 0;
  // Until a page's create code sends its side, the value stays BOOK_SIDE_NONE and no background is
  // drawn.
  uint32_t side = BOOK_SIDE_NONE;
};

// ---- Picture ----
HGrTexture LoadPicture(const BookPictureSpec &spec) {
  // A zero file id means no picture. SetPicture treats the null returned here like a failed load.
  if (!spec.fileId)
    return nullptr;
  if (!spec.useFile)
    return BookSvc().iconTexture(spec.fileId);
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(spec.fileId, path);
  // The grey case adds bit 0x40 to the load flags, for a texture whose colours SetPicture goes on
  // to adjust.
  return GrTextureLoad(path, spec.grey ? 0x70 : 0x30);
}

// Replaces the image of a picture frame. Layout 1 shows 240 by 330 out of a 256 by 512 texture:
// 240 / 256 = 0.9375 and 330 / 512 = 0.64453125. Layout 0 shows a whole texture at 64 by 64, and
// other layouts leave both size and extent at zero.
void SetPicture(uint32_t frame, const BookPictureSpec &spec) {
  const uint32_t image = Child(frame, 0);
  if (!image)
    return;
  FramePoint size = {0, 0}, uv = {0, 0};
  if (spec.layout == 0)
    size = {64, 64}, uv = {1, 1};
  else if (spec.layout == 1)
    size = {240, 330}, uv = {0.9375f, 0.64453125f};
  HGrTexture texture = LoadPicture(spec);
  if (!texture) {
    // Clearing the image keeps the previous page's picture from staying up when the new one cannot
    // be had.
    CtlImgSetImage(image, nullptr, {0, 0}, {0, 0}, {0, 0});
    return;
  }
  if (spec.grey)
    GrTextureAdjustColor(texture, 0, 1, 0, 0.3f, 0.8f);
  const uint32_t op = 7, flags = 0x192;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0x3e0, 0);
  HandleClose(texture);
  CtlImgSetImage(image, material, {0, 0}, uv, size);
  // The material was not checked for null, hence HandleCloseSafe; the texture was checked above
  // and takes the plain HandleClose.
  HandleCloseSafe(material);
  // BookPictureProc measures itself by its image, so a new image size needs a new layout.
  FrameRecalcLayout(frame);
}

// ---- Left page ----
struct LeftPage {
  uint32_t m_frameId = 0;
  int32_t page = -1;
};

// Creates the children once; LeftSetPage later decides which of them show. The side message at the
// end is answered by the base proc, so the base record must already exist.
void LeftCreate(LeftPage *p) {
  const uint32_t f = p->m_frameId;
  if (uint32_t b = FrameCreate(f, STYLE_BUTTON, LEFT_CHILD_TAKE_OUT, UiCtlBtnProc, nullptr, nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_TAKE_OUT));
  if (uint32_t b = FrameCreate(f, STYLE_BUTTON, LEFT_CHILD_ACTION, UiCtlBtnProc, nullptr, nullptr))
    CtlBtnSetCodedText(b, TextEncodeId(TEXT_ACTION));
  FrameCreate(f, STYLE_CHILD, LEFT_CHILD_PICTURE, BookPictureProc, nullptr, nullptr);
  FrameCreate(f, STYLE_CHILD, LEFT_CHILD_NAME, BookTitleTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_HINT, LEFT_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  FrameSendMessage(f, BOOK_PAGE_MSG_SIDE, (void *)(uintptr_t)BOOK_SIDE_LEFT, nullptr);
}

// Fills the left page for page n. It is also fit for a refresh of the same page, since visibility
// is compared with the current state and a layout is requested just when something changed.
void LeftSetPage(LeftPage *p, uint32_t n) {
  const uint32_t f = p->m_frameId;
  p->page = (int32_t)n;
  BookPageInfo info;
  BookGetPageInfo(n, &info);
  SetText(f, LEFT_CHILD_NAME, BookGetItemName());
  const ItemPageDef *def = info.pageDef;
  // A picture needs all three: the page is in the book, it has a definition, and the definition
  // names a file.
  const bool picture = info.inserted && def && def->fileId;
  if (picture) {
    const BookPictureSpec spec = {(def->flags & ITEM_PAGE_FLAG_ICON) ? 0u : 1u, def->fileId,
                                  (def->flags & ITEM_PAGE_FLAG_SMALL) ? 0u : 1u, 0};
    if (uint32_t c = Child(f, LEFT_CHILD_PICTURE))
      FrameSendMessage(c, BOOK_PICTURE_MSG_SET, (void *)&spec, nullptr);
  }
  bool relayout = BookShowChild(f, LEFT_CHILD_PICTURE, picture);
  // Blank is the exact opposite of having a picture, so the background art and the picture child
  // change together.
  FrameSendMessage(f, BOOK_PAGE_MSG_BLANK, (void *)(uintptr_t)(picture ? 0 : 1), nullptr);
  const bool removable = info.inserted && def && (def->flags & ITEM_PAGE_FLAG_REMOVABLE);
  // The |= form runs BookShowChild even when relayout is already true; a short-circuit || would
  // skip the call and leave the button in its old state.
  relayout |= BookShowChild(f, LEFT_CHILD_TAKE_OUT, removable);
  const bool action = BookContextExists() && (BookContextGet()->bookFlags & ITEM_BOOK_FLAG_ACTION);
  relayout |= BookShowChild(f, LEFT_CHILD_ACTION, action);
  // On other kinds of map the action button stays visible but disabled; whether it shows at all
  // depends on the book's flags alone.
  if (uint32_t c = Child(f, LEFT_CHILD_ACTION))
    FrameEnable(c, BookSvc().mapKind() == 0);
  if (relayout)
    FrameRecalcLayout(f);
}

// All placements work on the one rectangle m, passed by pointer, so keep their order. A hidden
// action button is skipped, whereas the take-out button is placed whether it shows or not.
void LeftLayout(uint32_t f, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  FrameMarginsParams button = {4, 100, 0, 0, 0, 0, 0};
  if (uint32_t c = Child(f, LEFT_CHILD_NAME))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, LEFT_CHILD_HINT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, LEFT_CHILD_ACTION); c && FrameIsShown(c))
    FrameMarginsPlace(c, 0x103, &m, &button);
  if (uint32_t c = Child(f, LEFT_CHILD_TAKE_OUT))
    FrameMarginsPlace(c, 0x103, &m, &button);
  if (uint32_t c = Child(f, LEFT_CHILD_PICTURE))
    FrameMarginsPlace(c, FRAME_MARGINS_CENTER, &m, nullptr);
}

// ---- Right page ----
struct RightPage {
  uint32_t m_frameId = 0;
  int32_t page = -1;
};

// Creates the children for both looks of the page, present and missing. The texts for the missing
// look never change and are set here once; RightMissing later switches between the two sets.
void RightCreate(RightPage *p) {
  const uint32_t f = p->m_frameId;
  const CtlViewPage body = {0, BookMarkupTextProc, nullptr};
  if (uint32_t v = FrameCreate(f, STYLE_VIEW, RIGHT_CHILD_BODY, BookViewProc, (void *)&body, nullptr))
    BookSetTransparent(v);
  FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_TITLE, BookTitleTextProc, nullptr, nullptr);
  FrameCreate(f, STYLE_HINT, RIGHT_CHILD_HINT, UiCtlHintProc, nullptr, nullptr);
  if (uint32_t seal = FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_SEAL, CtlImgProc, nullptr, nullptr)) {
    HGrMaterial m = BookArtGetMaterial(BOOK_ART_SEAL);
    // The extent covers 101 of 128 parts of the texture's width and 103 of 128 of its height,
    // about 0.789 and 0.805.
    CtlImgSetImage(seal, m, {0, 0}, {101.0f / 128, 103.0f / 128}, {128, 128});
    HandleCloseSafe(m);
  }
  FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_MISSING, BookTitleTextProc, nullptr, nullptr);
  SetText(f, RIGHT_CHILD_MISSING, TextEncodeId(TEXT_MISSING));
  if (uint32_t marker = FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_MARKER, BookMarkerButtonProc,
                                    nullptr, nullptr))
    FrameSendMessage(marker, BOOK_MARKER_MSG_ROW, (void *)(uintptr_t)BOOK_MARKER_ROW_HELD, nullptr);
  FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_INSERT, BookTitleTextProc, nullptr, nullptr);
  SetText(f, RIGHT_CHILD_INSERT, TextEncodeId(TEXT_INSERT));
  FrameCreate(f, STYLE_CHILD, RIGHT_CHILD_NUMBER, BookHeadTextProc, nullptr, nullptr);
  FrameSendMessage(f, BOOK_PAGE_MSG_SIDE, (void *)(uintptr_t)BOOK_SIDE_RIGHT, nullptr);
}

// Switches between the seal with its notes and the normal content. It reads the page number from
// the record, so p->page must be set before the message that leads here is sent.
void RightMissing(RightPage *p, bool missing) {
  const uint32_t f = p->m_frameId;
  // The offer to insert needs a missing page that BookFindPageItem finds an item for. Page 0 and
  // the initial -1 never get one.
  const bool held = missing && p->page > 0 && BookFindPageItem((uint32_t)p->page) != 0;
  BookShowChild(f, RIGHT_CHILD_MARKER, held);
  BookShowChild(f, RIGHT_CHILD_INSERT, held);
  BookShowChild(f, RIGHT_CHILD_MISSING, missing);
  BookShowChild(f, RIGHT_CHILD_SEAL, missing);
  BookShowChild(f, RIGHT_CHILD_HINT, !missing);
  bool hasBody = false, hasTitle = false;
  if (!missing) {
    BookPageInfo info;
    // The message carries just the missing flag, so the page is looked up again to learn whether
    // there is a body or a title to show.
    BookGetPageInfo(p->page > 0 ? (uint32_t)p->page : 0, &info);
    hasBody = info.texts[2] != nullptr;
    hasTitle = BookPageGetTitle(info) != nullptr;
  }
  BookShowChild(f, RIGHT_CHILD_BODY, !missing && hasBody);
  BookShowChild(f, RIGHT_CHILD_TITLE, !missing && hasTitle);
  FrameRecalcLayout(f);
}

// Fills the children first and sends the missing state last, so that RightMissing has the final
// say on visibility: a body or title shown here is hidden again when the page is not in the book.
void RightSetPage(RightPage *p, uint32_t n) {
  const uint32_t f = p->m_frameId;
  const int32_t previous = p->page;
  p->page = (int32_t)n;
  BookPageInfo info;
  BookGetPageInfo(n, &info);
  if (info.texts[2]) {
    BookShowChild(f, RIGHT_CHILD_BODY, true);
    if (uint32_t view = Child(f, RIGHT_CHILD_BODY)) {
      if (uint32_t text = CtlViewGetPage(view))
        CtlTextMlSetCodedText(text, info.texts[2]);
      // A refresh of the same page keeps the reader's scroll position; a different page starts at
      // the top. This is why the old number is saved before p->page is overwritten.
      if (previous != p->page)
        CtlViewSetVScrollPos(view, 0);
    }
  } else {
    BookShowChild(f, RIGHT_CHILD_BODY, false);
  }
  SetText(f, RIGHT_CHILD_NUMBER, TextEncodeIdArgs(TEXT_PAGE_NUMBER, 1, n, 0));
  const char16_t *title = BookPageGetTitle(info);
  if (title)
    SetText(f, RIGHT_CHILD_TITLE, title);
  BookShowChild(f, RIGHT_CHILD_TITLE, title != nullptr);
  // Sent to this same frame, it comes back through BookRightPageProc to RightMissing. A page that
  // is not inserted sends 1, which arrives as a non-null param.
  FrameSendMessage(f, BOOK_PAGE_MSG_MISSING, (void *)(uintptr_t)(info.inserted ? 0 : 1), nullptr);
}

// Chooses one of two arrangements by whether the seal is visible, so visibility must be settled
// before the layout runs. RightMissing therefore requests the layout as its last step.
void RightLayout(uint32_t f, const FrameLayoutRec *rec) {
  FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
  const float font = FrameGetFontHeight(f);
  const uint32_t seal = Child(f, RIGHT_CHILD_SEAL);
  if (seal && FrameIsShown(seal)) {
    if (uint32_t c = Child(f, RIGHT_CHILD_NUMBER))
      FrameMarginsPlace(c, 3, &m, nullptr);
    FrameMarginsShrink(100, FRAME_MARGINS_TOP, &m);
    FrameMarginsPlace(seal, 0x112, &m, nullptr);
    FrameMarginsShrink(20, FRAME_MARGINS_TOP, &m);
    if (uint32_t c = Child(f, RIGHT_CHILD_MISSING))
      FrameMarginsPlace(c, 0x112, &m, nullptr);
    FrameMarginsShrink(20, FRAME_MARGINS_TOP, &m);
    const uint32_t marker = Child(f, RIGHT_CHILD_MARKER), text = Child(f, RIGHT_CHILD_INSERT);
    // Marker and insert text are shown and hidden together, so checking the marker is enough to
    // tell whether the last row is needed.
    if (!marker || !text || !FrameIsShown(marker))
      return;
    FramePoint ms = {0, 0}, ts = {0, 0};
    FrameMeasure(&ms, marker, {m.x1 - m.x0, m.y1 - m.y0});
    // The text may use just the width that remains beside the marker and the gap of 10.
    FrameMeasure(&ts, text, {m.x1 - m.x0 - ms.x - 10, m.y1 - m.y0});
    // Centres marker, gap and text as one row. With 220 of width, a marker of 30 and a text of
    // 100, the row is 140 wide and starts (220 - 140) / 2 = 40 further right.
    m.x0 += (m.x1 - m.x0 - (ts.x + ms.x + 10)) / 2;
    FrameMarginsPlace(marker, 0x94, &m, nullptr);
    FrameMarginsShrink(10, FRAME_MARGINS_LEFT, &m);
    // Centres the text on the marker's height: a marker of 32 and a text of 20 move the text down
    // by 6.
    FrameMarginsShrink((ms.y - ts.y) / 2, FRAME_MARGINS_TOP, &m);
    FrameMarginsPlace(text, 0x14, &m, nullptr);
    return;
  }
  if (uint32_t c = Child(f, RIGHT_CHILD_TITLE))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  if (uint32_t c = Child(f, RIGHT_CHILD_HINT))
    FrameMarginsPlace(c, 0x130, &m, nullptr);
  FrameMarginsShrink(font / 2, FRAME_MARGINS_TOP, &m);
  if (uint32_t c = Child(f, RIGHT_CHILD_NUMBER))
    FrameMarginsPlace(c, 3, &m, nullptr);
  // Cut off after the number has been placed, so these 32 units limit the body and not the number.
  FrameMarginsShrink(32, FRAME_MARGINS_BOTTOM, &m);
  if (uint32_t c = Child(f, RIGHT_CHILD_BODY))
    FrameMarginsPlace(c, 0x30, &m, nullptr);
}

}  // namespace

// Transparent to the mouse, not to the eye: it changes mouse flags and nothing about drawing.
void BookSetTransparent(uint32_t frame) {
  FrameSetMouseFlags(frame, 0, (uint32_t)-1);
}

// Returns true just when visibility really changed, which callers use to decide on a new layout. A
// child that does not exist counts as unchanged.
bool BookShowChild(uint32_t frame, int32_t code, bool show) {
  const uint32_t c = FrameGetChild(frame, code);
  if (!c || FrameIsShown(c) == show)
    return false;
  FrameShow(c, show);
  return true;
}

void BookMeasureFixed(void *param, float width, float height) {
  const auto *rec = (const FrameMeasureRec *)param;
  if (rec && rec->desired)
    *rec->desired = {width, height};
}

// ART_FILES stands for no background. The missing side is tested first, so even a cipher book
// draws nothing until the side is known; after that a cipher book uses one art for both sides.
uint32_t BookPageBackgroundArt(uint32_t bookType, uint32_t side, bool blank) {
  if (side == BOOK_SIDE_NONE)
    return ART_FILES;
  if (bookType == BOOK_TYPE_CIPHER)
    return BOOK_ART_CIPHER_PAGE;
  if (side == BOOK_SIDE_RIGHT)
    return BOOK_ART_RIGHT;
  return blank ? BOOK_ART_LEFT_BLANK : BOOK_ART_LEFT_PICTURE;
}

// Common behaviour of the left and right page, reached through their FrameDefProc calls. It holds
// the side and blank state that those pages send as messages.
int32_t BookPageBaseProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (PageBase *b = CtlRecordCreate<PageBase>(hdr)) {
        b->m_frameId = hdr->frameId;
        BookSetTransparent(hdr->frameId);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<PageBase>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  PageBase *b = CtlRecordGet<PageBase>(hdr);
  if (!b)
    return FrameDefProc(hdr, param, extra);
  // Without a book context BOOK_TYPES stands in for the type, and the pages take the look of an
  // ordinary book.
  const uint32_t type = BookContextExists() ? BookContextGet()->bookType : BOOK_TYPES;
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      if (!rec || !(rec->dirtyLayers & 1))
        break;
      const uint32_t art = BookPageBackgroundArt(type, b->side, b->blank != 0);
      if (art >= ART_FILES)
        return 1;
      if (HGrMaterial m = BookArtGetMaterial(art)) {
        uint32_t w = 0, h = 0;
        BookArtGetDims(art, &w, &h);
        // Takes the 256 by 450 corner of the art at its own scale. For an art of 512 by 512 the
        // extents would be 0.5 and 0.87890625.
        FrameContentAddMaterial(hdr->frameId, rec->frameRect, m, {PAGE_W / w, PAGE_H / h}, {0, 0},
                                0, nullptr);
        HandleClose(m);
      }
      return 1;
    }
    case FRAME_MSG_GET_INSETS:
      // The wide inset of 20 lies on the outer edge: left on a left page, right otherwise. Both
      // leave 256 - 28 = 228 of width, but the height is 414 on the left and 406 on the right.
      if (extra) {
        FrameRect *r = (FrameRect *)extra;
        if (type == BOOK_TYPE_CIPHER)
          *r = {8, 12, 16, 24};
        else if (b->side != BOOK_SIDE_LEFT)
          *r = {8, 20, 20, 24};
        else
          *r = {20, 12, 8, 24};
      }
      return 1;
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, PAGE_W, PAGE_H);
      return 1;
    case BOOK_PAGE_MSG_BLANK: {
      const uint32_t v = (uint32_t)(uintptr_t)param;
      // An unchanged value causes no redraw, so pages may send their state on each update.
      if (v != b->blank) {
        b->blank = v;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    }
    case BOOK_PAGE_MSG_SIDE: {
      const uint32_t v = (uint32_t)(uintptr_t)param;
      if (v != b->side) {
        b->side = v;
        FrameContentInvalidate(hdr->frameId);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Wraps a single image, child 0, and takes its size from it. It keeps no record; the spec sent
// with BOOK_PICTURE_MSG_SET is used at once and not stored.
int32_t BookPictureProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (uint32_t image = FrameCreate(hdr->frameId, STYLE_IMAGE, 0, CtlImgProc, nullptr, nullptr))
        BookSetTransparent(image);
      return result;
    }
    case FRAME_MSG_LAYOUT: {
      const auto *rec = (const FrameLayoutRec *)param;
      if (uint32_t image = Child(hdr->frameId, 0); image && rec) {
        FrameRect m = {0, 0, rec->clientWidth, rec->clientHeight};
        FrameMarginsPlace(image, 0x60, &m, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      const auto *rec = (const FrameMeasureRec *)param;
      if (!rec || !rec->desired)
        break;
      *rec->desired = {0, 0};
      if (uint32_t image = Child(hdr->frameId, 0)) {
        FrameRect m = {0, 0, rec->availWidth, rec->availHeight};
        FrameMarginsMeasure(image, 0x14, &m, rec->desired, nullptr);
      }
      return 1;
    }
    case BOOK_PICTURE_MSG_SET:
      if (param)
        SetPicture(hdr->frameId, *(const BookPictureSpec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Holds at most one page, as child 0, and stands between it and the sheet: extended messages go
// down to the page, extended notifications go up to the parent.
int32_t BookPageHostProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  const uint32_t f = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      BookSetTransparent(f);
      return result;
    }
    case FRAME_MSG_LAYOUT:
      if (uint32_t c = Child(f, 0)) {
        FrameSetRect(c, {0, 0}, {PAGE_W, PAGE_H});
        // The page keeps its size while the holder narrows into the fold:
        // what it drew while the holder had no room must be drawn again.
        FrameContentInvalidate(c);
      }
      return 1;
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, PAGE_W, PAGE_H);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Ids below FRAME_NOTIFY_EX stop here.
      if (n && n->notifyId >= FRAME_NOTIFY_EX)
        FrameNotifyParent(f, n->notifyId, n->a, n->b);
      return 1;
    }
    case BOOK_HOST_MSG_CREATE: {
      const auto *c = (const BookHostCreate *)param;
      // The old page goes first because the new one takes the same child code 0. A request without
      // a proc just empties the host.
      if (uint32_t old = Child(f, 0))
        FrameDestroy(old);
      if (c && c->proc)
        FrameCreate(f, c->style, 0, c->proc, c->param, nullptr);
      FrameRecalcLayout(f);
      return 1;
    }
    default:
      // The create message has its own case above and so is not forwarded. With no page inside,
      // the answer to a forwarded message is 0.
      if (hdr->msgId >= FRAME_MSG_EX) {
        const uint32_t c = Child(f, 0);
        return c ? FrameSendMessage(c, hdr->msgId, param, extra) : 0;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookLeftPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = BookPageBaseProc;
      return 1;
    case FRAME_MSG_CREATE: {
      // Default handling comes first so that the base proc makes its record before LeftCreate
      // sends the side.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (LeftPage *p = CtlRecordCreate<LeftPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        LeftCreate(p);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<LeftPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  LeftPage *p = CtlRecordGet<LeftPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      // The corner goes on layer 2. The break then leads to FrameDefProc, where the base draws the
      // background on layer 1; returning 1 here would lose it.
      if (rec && (rec->dirtyLayers & 2))
        BookArtDrawCorner(hdr->frameId, true, rec->frameRect);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // Button clicks are translated into book notifications, so a parent need not know the page's
      // child codes.
      if (n && n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        if (n->childCode == LEFT_CHILD_TAKE_OUT)
          FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_TAKE_OUT, nullptr, nullptr);
        else if (n->childCode == LEFT_CHILD_ACTION)
          FrameNotifyParent(hdr->frameId, BOOK_NOTIFY_ACTION, nullptr, nullptr);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        LeftLayout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      LeftSetPage(p, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookRightPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = BookPageBaseProc;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (RightPage *p = CtlRecordCreate<RightPage>(hdr)) {
        p->m_frameId = hdr->frameId;
        RightCreate(p);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<RightPage>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  RightPage *p = CtlRecordGet<RightPage>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      // The last page gets no turning corner: in a book of 10 pages that is page 9. The test for
      // page >= 0 matters because -1 plus 1 wraps to 0 and would match an empty book.
      const bool last = BookContextExists() && p->page >= 0 &&
                        BookContextGet()->pageCount == (uint32_t)p->page + 1;
      if (rec && (rec->dirtyLayers & 2) && !last)
        BookArtDrawCorner(hdr->frameId, false, rec->frameRect);
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      // The notification carries the page number, as the parent cannot tell from the click which
      // page is to be inserted.
      if (n && n->childCode == RIGHT_CHILD_MARKER && n->notifyId == CTL_BTN_NOTIFY_CLICK)
        FrameNotifyParent(hdr->frameId, PAGE_NOTIFY_INSERT, (void *)(intptr_t)p->page, nullptr);
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (param)
        RightLayout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case BOOK_PAGE_MSG_SET_PAGE:
      RightSetPage(p, (uint32_t)(uintptr_t)param);
      return 1;
    case BOOK_PAGE_MSG_MISSING:
      RightMissing(p, param != nullptr);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The book art: one material per art file of the current book type, and
// the skinned controls every book draws with (texts, buttons, the page
// marker, the scroll bar of its text views).
#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlscroll.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/gr/grtex2d.h"
#include "yv/ui/game/book/bookart_internal.h"
#include "yv/ui/game/book/bookpage_internal.h"

// Loads the art of one book type as materials and supplies the frame procedures for the texts,
// views, scroll bars and buttons of a book. BookArtLoad picks rows of this table by their type
// mask and fills a single shared manager, which stays until BookArtFree or the next load. The
// controls draw from separate image lists, built at class init and closed at class shutdown. Each
// control procedure names its base on the class query and leaves what it does not handle to
// FrameDefProc. A row's position is the file index callers pass, so the order of rows must match
// the BOOK_ART constants.
const BookArtFile BOOK_ART[ART_FILES] = {
    {256, 512, 1u << BOOK_TYPE_CIPHER, 332762},
    {128, 512, 1u << BOOK_TYPE_CIPHER, 329763},
    {64, 64, 1u << BOOK_TYPE_CIPHER, 335309},
    {256, 512, 1u << BOOK_TYPE_FLIP, 329742},
    {256, 512, 1u << BOOK_TYPE_FLIP, 329744},
    {128, 128, 1u << BOOK_TYPE_FLIP, 329765},
    {256, 512, (1u << BOOK_TYPE_FLIP) | (1u << BOOK_TYPE_CIPHER), 329746},
    {512, 512, 1u << BOOK_TYPE_LETTER, 329768},
    {128, 512, 1u << BOOK_TYPE_FLIP, 332766},
    {128, 512, 1u << BOOK_TYPE_FLIP, 332768},
    {64, 64, 1u << BOOK_TYPE_FLIP, 332770},
};

namespace {

enum : uint32_t {
  TEX_FLAGS = 0x30,
  TEX_OP = 7,
  LAYER_FLAGS = 0x192,
  MATERIAL_FLAGS = 0x3e0,
  STYLE_TITLE = 13,
  STYLE_HEAD = 14,
  STYLE_BODY = 12,
};

// Owns one material handle per row of BOOK_ART; an entry is null if the book type does not use the
// row or its texture did not load.
struct ArtManager {
  HGrMaterial m_materials[ART_FILES];
};
// Null while no art is loaded, which the accessors check before they index it.
ArtManager *s_artManager;

// Shared by all frames of a class, so no single frame may close them.
HFrameImageList s_imgListClose, s_imgListToc, s_imgList, s_btnImage;

// Cuts one art sheet into count images of equal size: 16 x 16 images in a 64 x 16 sheet give 4.
// The caller owns the list and gives it back through Close.
HFrameImageList ImageList(uint32_t fileId, Coord2u image, Coord2u art, uint32_t count) {
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(fileId, path);
  return FrameImageListCreateFromArt(0, TEX_OP, 18, image, art, path, count);
}

// Takes the address of the handle so that it can be nulled; the class init code tests for null
// before it builds a list again.
void Close(HFrameImageList *list) {
  HandleCloseSafe(*list);
  *list = nullptr;
}

// A static text with the book's text style.
int32_t TextProc(const FrameMsgHdr *hdr, void *param, void *extra, FrameProc base, int32_t style,
                 bool transparent) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = base;
      return 1;
    case FRAME_MSG_CREATE: {
      const int32_t result = FrameDefProc(hdr, param, extra);
      // The default handling of create runs first, so the style is set on a control that has
      // already been through its own creation.
      FrameSetTextStyle(hdr->frameId, style);
      // Sets no mouse flag and clears all of them, so a transparent text takes no mouse input
      // itself.
      if (transparent)
        FrameSetMouseFlags(hdr->frameId, 0, (uint32_t)-1);
      return result;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The record of one marker button, made on create and freed on destroy. Until messages change
// them, the state is 0 and no row is chosen.
struct Marker {
  uint32_t m_frameId = 0;
  uint32_t state = 0;
  uint32_t row = BOOK_MARKER_ROW_NONE;
};

}  // namespace

// ---- Art manager ----

void BookArtLoad(uint32_t bookType) {
  // Frees the previous set first, so a reload neither leaks handles nor mixes the art of two book
  // types.
  BookArtFree();
  s_artManager = new ArtManager{};
  for (uint32_t i = 0; i < ART_FILES; ++i) {
    // The range test must come before the shift, as shifting a 32-bit value by 32 or more is
    // undefined. A type that large loads nothing but still leaves an empty manager. A row may
    // carry several bits: file 329746 loads for both flip and cipher books.
    if (bookType >= 32 || !(BOOK_ART[i].types & (1u << bookType)))
      continue;
    char16_t path[FILE_ID_PATH_CHARS];
    FileIdToPath(BOOK_ART[i].fileId, path);
    HGrTexture texture = GrTextureLoad(path, TEX_FLAGS);
    // A texture that fails to load leaves its entry null and the other files still load.
    if (!texture)
      continue;
    const uint32_t op = TEX_OP, flags = LAYER_FLAGS;
    s_artManager->m_materials[i] =
        GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, MATERIAL_FLAGS, 0);
    // Only the material is kept, so the local texture handle is given up here.
    HandleClose(texture);
  }
}

// Returns at once without a manager, so BookArtLoad can call it before the first load.
void BookArtFree() {
  if (!s_artManager)
    return;
  for (HGrMaterial &m : s_artManager->m_materials) {
    HandleCloseSafe(m);
    m = nullptr;
  }
  delete s_artManager;
  s_artManager = nullptr;
}

// Hands out a duplicate that the caller must close; the manager keeps its own handle. Null means
// there is nothing to draw and nothing to close.
HGrMaterial BookArtGetMaterial(uint32_t file) {
  // A page asking for art its book type does not load draws nothing.
  if (!s_artManager || file >= ART_FILES || !s_artManager->m_materials[file]) {
    LogMsgA(2, "book: art file %u is not loaded", file);
    return nullptr;
  }
  return HandleDuplicate(s_artManager->m_materials[file]);
}

// Asks without the log line and without a handle to close, unlike BookArtGetMaterial.
bool BookArtIsLoaded(uint32_t file) {
  return s_artManager && file < ART_FILES && s_artManager->m_materials[file];
}

// Reads the table and not the loaded art, so sizes are available for files of any book type. An
// index out of range asserts and yields 0 x 0.
void BookArtGetDims(uint32_t file, uint32_t *width, uint32_t *height) {
  ASSERT_MSG(file < ART_FILES, "file < ART_FILES");
  *width = file < ART_FILES ? BOOK_ART[file].width : 0;
  *height = file < ART_FILES ? BOOK_ART[file].height : 0;
}

// Frames run y upwards: the corner sits 2 px below the page's top edge.
FrameRect BookArtCornerRect(bool mirrored, const FrameRect &rect) {
  // The mirrored rectangle has its left and right edges swapped, which flips the picture. For a
  // page from x 0 to 256 it runs from 60 to -4, while the plain one runs from 192 to 256; both are
  // 64 wide.
  if (mirrored)
    return {rect.x0 + 60, rect.y1 - 66, rect.x0 - 4, rect.y1 - 2};
  return {rect.x1 - 64, rect.y1 - 66, rect.x1, rect.y1 - 2};
}

// Draws nothing if the corner art is not loaded; otherwise the duplicated handle is closed once
// the material has been added.
void BookArtDrawCorner(uint32_t frame, bool mirrored, const FrameRect &rect) {
  HGrMaterial m = BookArtGetMaterial(BOOK_ART_CORNER);
  if (!m)
    return;
  FrameContentAddMaterial(frame, BookArtCornerRect(mirrored, rect), m, {1, 1}, {0, 0}, 1, nullptr);
  HandleClose(m);
}

// ---- Texts and views ----

int32_t BookTitleTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, CtlTextProc, STYLE_TITLE, false);
}

int32_t BookHeadTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, CtlTextProc, STYLE_HEAD, false);
}

int32_t BookBodyTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, CtlTextProc, STYLE_BODY, false);
}

// Has the style of the body text but sits on the markup control, and is the one text here that
// gives up its mouse flags.
int32_t BookMarkupTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, CtlTextMlProc, STYLE_BODY, true);
}

int32_t BookViewProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlViewProc;
      return 1;
    // The view asks which class its scroll bar should have; the answer goes into extra, and the
    // message still continues to the default handling.
    case CTL_VIEW_MSG_SCROLL_BAR_CLASS:
      if (extra)
        *(FrameProc *)extra = BookScrollBarProc;
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookScrollBarProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlScrollProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_btnImage, "!s_btnImage");
      if (!s_btnImage)
        s_btnImage = ImageList(329770, Coord2u(16, 16), Coord2u(64, 16), 4);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      Close(&s_btnImage);
      return 1;
    case CTL_SCROLL_MSG_GET_METRICS:
      // Matches the 16 x 16 images of the arrows, track and thumb.
      if (extra)
        *(CtlScrollMetrics *)extra = {16, 16};
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *r = (FrameContentRequest *)param;
      if (!r)
        break;
      // The element reported by the scroll control picks the second look of an arrow: 1 turns the
      // next arrow from image 1 to 3, and 2 turns the previous arrow from 0 to 2.
      const uint32_t frame = hdr->frameId, element = CtlScrollGetElement(frame);
      char16_t path[FILE_ID_PATH_CHARS];
      switch (r->kind) {
        case CTL_SCROLL_CONTENT_NEXT_ARROW:
          // The answer is 1 even without an image list, so the request does not go on to the base
          // control.
          if (s_btnImage)
            FrameContentAddImage(frame, r->rect, s_btnImage, element == 1 ? 3 : 1, r->layer,
                                 r->model);
          return 1;
        case CTL_SCROLL_CONTENT_PREV_ARROW:
          if (s_btnImage)
            FrameContentAddImage(frame, r->rect, s_btnImage, element == 2 ? 2 : 0, r->layer,
                                 r->model);
          return 1;
        case CTL_SCROLL_CONTENT_TRACK:
          FileIdToPath(329771, path);
          FrameContentAddArt(frame, r->rect, path, Coord2u(16, 16), {0, 0}, {16, 16}, TEX_OP, 0,
                             r->layer, r->model);
          return 1;
        case CTL_SCROLL_CONTENT_THUMB:
          FileIdToPath(329772, path);
          FrameContentAddArtGridThirds(frame, r->rect, path, Coord2u(16, 16), TEX_OP, 0, r->layer,
                                       r->model);
          return 1;
        default:
          break;
      }
      break;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Buttons ----

int32_t BookButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!s_imgListClose && !s_imgListToc, "!s_imgListClose");
      if (!s_imgListClose)
        s_imgListClose = ImageList(329767, Coord2u(64, 36), Coord2u(64, 128), 3);
      if (!s_imgListToc)
        s_imgListToc = ImageList(332772, Coord2u(64, 36), Coord2u(64, 128), 3);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      Close(&s_imgListClose);
      Close(&s_imgListToc);
      return 1;
    // Answered here so that the base button adds neither content nor insets of its own; the whole
    // picture is added on draw.
    case FRAME_MSG_CONTENT_REQUEST:
    case FRAME_MSG_GET_INSETS:
      return 0;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
      // The picture depends on both the enabled state and the mouse, so it must be rebuilt; the
      // message then goes on to the default handling.
      FrameContentInvalidate(hdr->frameId);
      break;
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, 64, 36);
      return 1;
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      const uint32_t frame = hdr->frameId;
      // Bit 0 stands for layer 0, the one the image is added to, so it is added only when that
      // layer is being rebuilt.
      if (rec && (rec->dirtyLayers & 1)) {
        HFrameImageList list =
            (hdr->style & BOOK_BUTTON_STYLE_CLOSE) ? s_imgListClose : s_imgListToc;
        // Disabled or pushed wins over the mouse: a button held down under the cursor shows image
        // 2, not 1.
        const uint32_t image = !FrameIsEffectivelyEnabled(frame) || CtlBtnIsPushed(frame) ? 2
                               : FrameIsMouseOver(frame)                                   ? 1
                                                                                           : 0;
        if (list)
          FrameContentAddImage(frame, rec->clientRect, list, image, 0, nullptr);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t BookMarkerImage(uint32_t state, uint32_t row, bool pressedOrDisabled, bool mouseOver) {
  // A fixed state ignores the button and the mouse. The sheet holds five rows of three: state 1 in
  // row 2 is image 1 + 3 * 2 = 7, while row 5 starts at 15, past the last image, and gives -1 for
  // nothing to draw.
  if (state == BOOK_MARKER_STATE_AUTO)
    state = pressedOrDisabled ? 2 : mouseOver ? 1 : 0;
  const uint32_t image = state + 3 * row;
  return image > 14 ? -1 : (int32_t)image;
}

void BookMarkerGet(uint32_t frame, uint32_t *state, uint32_t *row) {
  // Filled in beforehand, so a null frame, or one that does not answer the message, reads as state
  // 0 without a row.
  uint32_t words[2] = {0, BOOK_MARKER_ROW_NONE};
  if (frame)
    FrameSendMessage(frame, BOOK_MARKER_MSG_GET, nullptr, words);
  *state = words[0];
  *row = words[1];
}

int32_t BookMarkerButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      *((FrameBaseClassQuery *)param)->baseProc = CtlBtnProc;
      return 1;
    case FRAME_MSG_CLASS_INIT:
      if (!s_imgList)
        s_imgList = ImageList(329741, Coord2u(32, 32), Coord2u(256, 64), 15);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      Close(&s_imgList);
      return 1;
    case FRAME_MSG_CREATE: {
      // The record is added after the default create. Messages that arrive before it exists, or
      // after destroy has freed it, take the path without a record below.
      const int32_t result = FrameDefProc(hdr, param, extra);
      if (Marker *m = CtlRecordCreate<Marker>(hdr))
        m->m_frameId = hdr->frameId;
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Marker>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Marker *m = CtlRecordGet<Marker>(hdr);
  if (!m)
    return FrameDefProc(hdr, param, extra);
  const uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case BOOK_MARKER_MSG_STATE:
      // The value travels in the pointer itself, so param must not be dereferenced here.
      m->state = (uint32_t)(uintptr_t)param;
      FrameContentInvalidate(frame);
      return 1;
    case BOOK_MARKER_MSG_ROW:
      m->row = (uint32_t)(uintptr_t)param;
      FrameContentInvalidate(frame);
      return 1;
    case BOOK_MARKER_MSG_GET:
      if (extra) {
        ((uint32_t *)extra)[0] = m->state;
        ((uint32_t *)extra)[1] = m->row;
      }
      return 1;
    case FRAME_MSG_CONTENT_REQUEST:
    case FRAME_MSG_GET_INSETS:
      return 0;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_OVER:
      FrameContentInvalidate(frame);
      break;
    case FRAME_MSG_MEASURE:
      BookMeasureFixed(param, 22, 22);
      return 1;
    case FRAME_MSG_DRAW: {
      const auto *rec = (const FrameDrawRec *)param;
      if (rec && (rec->dirtyLayers & 1)) {
        const int32_t image =
            BookMarkerImage(m->state, m->row,
                            !FrameIsEffectivelyEnabled(frame) || CtlBtnIsPushed(frame),
                            FrameIsMouseOver(frame));
        const FrameRect &r = rec->clientRect;
        // The picture reaches beyond the button: a client area of 22 x 22 is drawn as 33 x 33,
        // while layout still counts 22. The sign is tested before the cast, as -1 would become a
        // huge index.
        if (image >= 0 && s_imgList)
          FrameContentAddImage(frame, {r.x0 - 5, r.y0 - 5, r.x1 + 6, r.y1 + 6}, s_imgList,
                               (uint32_t)image, 0, nullptr);
      }
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

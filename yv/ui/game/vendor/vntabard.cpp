// The tabard designer's three pickers (colours, emblem, pattern) and the
// arrow buttons they and the designer draw. Each picker owns one share of
// the cape and answers the same three messages: randomise, write the share
// into a cape, take it from one.
#include <algorithm>
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/file.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlslider.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frform.h"
#include "engine/frame/frimglist.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtimer.h"
#include "engine/gr/grmat.h"
#include "engine/gr/grtex2d.h"
#include "engine/gr/grtexmod.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/controls/gmctlcolorpick.h"
#include "yv/ui/game/vendor/vnguild_internal.h"
#include "yv/ui/game/vendor/vnitem_internal.h"

namespace {

// Runs the pickers as frame procedures, each with a small record behind its frame. Creating and
// destroying a picker goes through one shared template; other messages look the record up first
// and fall back to FrameDefProc when there is none. A user's change updates the record and goes to
// the parent as VN_PICKER_NOTIFY_CHANGED, while randomising changes the record without that
// notice. The parent gets the values by sending the write message with a cape to fill. Capes
// coming in pass through VnTabardClamp before a record takes their values. Emblem cells and arrow
// buttons draw from image lists shared by their class, created at class init and closed at class
// shutdown.
enum : uint32_t {
  TEXT_BACKGROUND = 1030,
  TEXT_EMBLEM = 1029,
  TEXT_PATTERN = 1031,
  TEXT_PATTERN_LABEL = 1028,
  STYLE_TARGET = CTL_BTN_STYLE_TOGGLE | CTL_BTN_STYLE_RADIO,
  TARGETS = 3,
  DEFAULT_BRIGHTNESS = 8,
  TIMER_SCROLL = 0,
  // Five arrow pictures, each in a normal and a pushed state.
  ARROW_IMAGES = 10,
  CELL_IMAGES = 3,
  EMBLEM_LOAD_FLAGS = 80,
  EMBLEM_MATERIAL_FLAGS = 2066,
  EMBLEM_TEX_OP = 7,
  // Private to the cells and their picker: the picker sends this one down, and the click notice
  // below comes back up through the list.
  CELL_MSG_SET_SELECTED = 70,
  CELL_NOTIFY_CLICK = 6,
};
// CELL and ARROW repeat the 64 by 64 and 21 by 21 image sizes given to the image lists, so a
// change to one needs the other changed too.
constexpr float CELL = 64, ARROW = 21, SCROLL_WAIT = 0.1f;

// ---- Arrow buttons -----------------------------------------------------------------

HFrameImageList s_arrowImages;

// ---- Colour picker -----------------------------------------------------------------

struct ColorPicker {
  uint32_t m_frameId = 0;
  ConstColorGuild m_colors[TARGETS] = {};
  // Index into m_colors of the target being edited, 0 to 2. It starts at the emblem, matching the
  // button ticked at creation.
  uint32_t m_currColor = 1;
};

// Targets in the cape: 0 background, 1 emblem, 2 pattern.
uint32_t *TargetWord(TabardRecord *t, uint32_t target) {
  // The record stores the pattern colour before the emblem colour, so a target number cannot be
  // used as a word offset. A target other than 0 or 1 gives the pattern.
  return target == 0 ? &t->background : target == 1 ? &t->emblemColor : &t->patternColor;
}

// Repacks every swatch at the edited target's brightness and marks its colour id. With {14, 12}
// current, swatch i becomes {i, 12} and 14 is marked.
void Palette(ColorPicker *c) {
  const ConstColorGuild cur = c->m_colors[c->m_currColor];
  uint32_t colors[VN_TABARD_COLORS];
  for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
    colors[i] = ConstColorPackGuild({i, cur.brightness});
  const GmCtlColorPickColors set = {colors, cur.colorId};
  if (uint32_t grid = FrameGetChild(c->m_frameId, VN_COLOR_CHILD_GRID))
    FrameSendMessage(grid, GM_CTL_COLOR_PICK_MSG_SET_COLORS, (void *)&set, nullptr);
}

void ShowBrightness(ColorPicker *c) {
  if (uint32_t slider = FrameGetChild(c->m_frameId, VN_COLOR_CHILD_BRIGHTNESS))
    CtlSliderSetValue(slider, (int32_t)c->m_colors[c->m_currColor].brightness);
}

// Works on a clamped copy, so the caller's cape is untouched. The edited target stays as it was;
// the slider and grid then show that target's new values.
void ColorRead(ColorPicker *c, const TabardRecord &cape) {
  TabardRecord t = VnTabardClamp(cape);
  for (uint32_t target = 0; target < TARGETS; ++target)
    c->m_colors[target] = ConstColorUnpackGuild(*TargetWord(&t, target));
  ShowBrightness(c);
  Palette(c);
}

// The children are created before any cape is read, because ColorRead finds the slider and grid by
// child code.
void ColorCreate(ColorPicker *c, const TabardRecord *cape) {
  const uint32_t frame = c->m_frameId;
  // The emblem button leads the radio group and starts ticked.
  if (uint32_t emblem = FrameCreate(frame, STYLE_TARGET | (uint32_t)CTL_BTN_STYLE_GROUP, VN_COLOR_CHILD_EMBLEM, UiCtlBtnProc,
                                    (void *)TextEncodeId(TEXT_EMBLEM), u"BtnEmblem"))
    CtlBtnSetChecked(emblem, true);
  FrameCreate(frame, STYLE_TARGET, VN_COLOR_CHILD_BACKGROUND, UiCtlBtnProc, (void *)TextEncodeId(TEXT_BACKGROUND),
              u"BtnBackground");
  FrameCreate(frame, STYLE_TARGET, VN_COLOR_CHILD_PATTERN, UiCtlBtnProc, (void *)TextEncodeId(TEXT_PATTERN),
              u"BtnPattern");
  c->m_currColor = 1;
  // The grid starts at the default brightness, which is why the branch without a cape can set the
  // slider and leave the palette alone.
  uint32_t colors[VN_TABARD_COLORS];
  for (uint32_t i = 0; i < VN_TABARD_COLORS; ++i)
    colors[i] = ConstColorPackGuild({i, DEFAULT_BRIGHTNESS});
  const GmCtlColorPickCreate grid = {colors, true, false, VN_TABARD_COLORS, 2, 0};
  FrameCreate(frame, 0, VN_COLOR_CHILD_GRID, GmCtlColorPickProc, (void *)&grid, u"ColorPick");
  // The top value is one below the number of brightness levels, as levels count from 0.
  const CtlSliderRange range = {0, (int32_t)VN_TABARD_BRIGHTNESS - 1};
  FrameCreate(frame, 0, VN_COLOR_CHILD_BRIGHTNESS, UiCtlSliderProc, (void *)&range, u"Brightness");
  if (cape) {
    ColorRead(c, *cape);
  } else {
    // Colour 0 at brightness 8 packs to the word 8 for all three targets, so a write is complete
    // even when no cape was given.
    for (ConstColorGuild &color : c->m_colors)
      color = {0, DEFAULT_BRIGHTNESS};
    ShowBrightness(c);
  }
  FrameSetFormName(frame, u"VnGuildTabardColor");
}

void ColorNotify(ColorPicker *c, const FrameNotifyRec *n) {
  switch (n->childCode) {
    case VN_COLOR_CHILD_BACKGROUND:
    case VN_COLOR_CHILD_EMBLEM:
    case VN_COLOR_CHILD_PATTERN:
      if (n->notifyId == CTL_BTN_NOTIFY_CLICK) {
        // The child code is stored as the target number, so these three codes must stay 0, 1 and 2
        // in the order TargetWord uses. No notice goes up, since choosing a target changes no
        // colour.
        c->m_currColor = (uint32_t)n->childCode;
        ShowBrightness(c);
        Palette(c);
      }
      break;
    case VN_COLOR_CHILD_GRID:
      if (n->notifyId == GM_CTL_COLOR_PICK_NOTIFY_PICKED) {
        // The value arrives inside the pointer. The mask keeps four bits: 14 stays 14, 17 would
        // become 1.
        c->m_colors[c->m_currColor].colorId = (uint32_t)(uintptr_t)n->a & 15;
        FrameNotifyParent(c->m_frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
      }
      break;
    case VN_COLOR_CHILD_BRIGHTNESS:
      if (n->notifyId == CTL_SLIDER_NOTIFY_CHANGED || n->notifyId == CTL_SLIDER_NOTIFY_RELEASED) {
        c->m_colors[c->m_currColor].brightness = (uint32_t)(uintptr_t)n->a & 15;
        // Swatches are packed with their brightness, so they are rebuilt whenever the slider
        // moves.
        Palette(c);
        FrameNotifyParent(c->m_frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
      }
      break;
    default:
      break;
  }
}

void ColorLayout(ColorPicker *c, const FrameLayoutRec *rec) {
  // Three bands with gaps of 4. For a height of 160 the slider takes y 0 to 20, the grid 24 to 132
  // and the buttons 136 to 160. Below a height of 52 the grid gets no height instead of a negative
  // one.
  const float w = rec->clientWidth, h = rec->clientHeight, third = w / 3;
  const int32_t order[TARGETS] = {VN_COLOR_CHILD_BACKGROUND, VN_COLOR_CHILD_EMBLEM, VN_COLOR_CHILD_PATTERN};
  for (uint32_t i = 0; i < TARGETS; ++i)
    FrameSetRect(FrameGetChild(c->m_frameId, order[i]), {third * (float)i, h - 24}, {third - 2, 24});
  FrameSetRect(FrameGetChild(c->m_frameId, VN_COLOR_CHILD_GRID), {0, 24}, {w, std::max(0.0f, h - 52)});
  FrameSetRect(FrameGetChild(c->m_frameId, VN_COLOR_CHILD_BRIGHTNESS), {0, 0}, {w, 20});
}

// ---- Emblem cells ------------------------------------------------------------------

HFrameImageList s_cellImages;

// The record behind one emblem cell, created and destroyed by CellProc.
struct Cell {
  uint32_t m_frameId = 0;
  // The emblem's index, not its file id; EmblemMaterial looks the file up.
  uint32_t emblem = 0;
  // Owned by the cell and closed with its record. Null when the art could not be loaded, in which
  // case the cell draws without an emblem.
  HGrMaterial material = nullptr;
  bool selected = false;
};

// Builds the material for one emblem, tinted with guild colour {15, 15}, or returns null when the
// emblem has no file or the texture does not load. The caller owns the result.
HGrMaterial EmblemMaterial(uint32_t emblem) {
  const uint32_t file = ConstGuildGetEmblemFile(emblem);
  ASSERT_MSG(file, "fileId");
  if (!file)
    return nullptr;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(file, path);
  HGrTexture texture = GrTextureLoad(path, EMBLEM_LOAD_FLAGS);
  if (!texture)
    return nullptr;
  float tint[COLOR_ADJUST_FLOATS];
  ConstColorGetGuildColor({15, 15}, tint);
  GrTextureRemoveLevel(texture, false);
  GrTextureUnpack(texture, 1);
  GrTextureAdjustColor(texture, tint[0], tint[1], tint[2], tint[3], tint[4]);
  const uint32_t op = EMBLEM_TEX_OP, flags = EMBLEM_MATERIAL_FLAGS;
  HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, 0);
  // The texture handle is this function's own and is closed once the material has been made from
  // it.
  HandleCloseSafe(texture);
  return material;
}

// The first switch takes messages that need no existing record; those in the second need one and
// go to FrameDefProc without it.
int32_t CellProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(VN_ART_EMBLEM_CELL, path);
      // A 256 by 64 sheet has room for four 64 by 64 images, of which three are taken.
      s_cellImages = FrameImageListCreateFromArt(17, 7, 0, Coord2u(64, 64), Coord2u(256, 64), path, CELL_IMAGES);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_cellImages);
      s_cellImages = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (Cell *c = CtlRecordCreate<Cell>(hdr)) {
        c->m_frameId = hdr->frameId;
        // At creation param points to the argument pointer, whose value is the index itself: a
        // cell added with (void *)5 reads 5 here.
        c->emblem = param ? (uint32_t)(uintptr_t) * (void **)param : 0;
        c->material = EmblemMaterial(c->emblem);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Cell>(hdr, [](Cell *c) { HandleCloseSafe(c->material); });
      return FrameDefProc(hdr, param, extra);
    default:
      break;
  }
  Cell *c = CtlRecordGet<Cell>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case CELL_MSG_SET_SELECTED:
      // The flag is whether param is null. Redraw is asked for just when the state really changes.
      if (c->selected != (param != nullptr)) {
        c->selected = param != nullptr;
        FrameContentInvalidate(c->m_frameId);
      }
      return 1;
    case FRAME_MSG_MOUSE_DOWN: {
      const auto *mouse = (const FrameMouseMsg *)param;
      // Only a press of button 0 inside the cell is reported. The message then goes on to
      // FrameDefProc as well.
      if (mouse && mouse->button == 0 && mouse->inside)
        FrameNotifyParent(c->m_frameId, CELL_NOTIFY_CLICK, nullptr, nullptr);
      break;
    }
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {CELL, CELL};
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (!request || request->kind != 0)
        break;
      // The framed backdrop, the emblem, then the selection light.
      if (s_cellImages)
        FrameContentAddImage(c->m_frameId, request->rect, s_cellImages, 0, request->layer, request->model);
      if (c->material)
        FrameContentAddMaterial(c->m_frameId, request->rect, c->material, {1, 1}, {0, 0}, request->layer,
                                request->model);
      if (s_cellImages && c->selected)
        FrameContentAddImage(c->m_frameId, request->rect, s_cellImages, 1, request->layer, request->model);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---- Emblem picker -----------------------------------------------------------------

struct EmblemPicker {
  uint32_t m_frameId = 0;
  // Index of the lit cell. SelectEmblem keeps the two in step, so set it there and not directly.
  uint32_t selected = 0;
};

uint32_t EmblemList(const EmblemPicker *e) {
  return VnGuildList(FrameGetChild(e->m_frameId, VN_EMBLEM_CHILD_VIEW));
}

// Two rows: the first half of the cells, then the rest.
void CellsLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *) {
  // With 5 cells half is 2: cells 0 and 1 go to y 64, and cells 2, 3 and 4 to y 0, each row
  // starting at x 0.
  const uint32_t half = count / 2;
  for (uint32_t i = 0; i < count; ++i) {
    const bool first = i < half;
    const float x = CELL * (float)(first ? i : i - half);
    FrameSetRect(items[i], {x, first ? CELL : 0}, {CELL, CELL});
  }
}

// The second row holds the extra cell of an odd count, so it sets the width: 5 cells give 3 * 64 =
// 192 by 128.
void CellsMeasure(uint32_t count, const uint32_t *, const FrameMeasureRec *rec) {
  if (rec && rec->desired)
    *rec->desired = {CELL * (float)(count - count / 2), 2 * CELL};
}

void ScrollToSelection(EmblemPicker *e) {
  const uint32_t view = FrameGetChild(e->m_frameId, VN_EMBLEM_CHILD_VIEW);
  const uint32_t list = EmblemList(e);
  if (!view || !list)
    return;
  FrameRect rect = {};
  CtlFrameListGetItemRect(list, e->selected, &rect);
  CtlViewScrollRectIntoView(view, rect);
}

// Moves the light from the old cell to the new one. The old index is needed for the first message,
// so it is overwritten last. Choosing the current emblem does nothing, and telling the parent is
// left to the caller.
void SelectEmblem(EmblemPicker *e, uint32_t n) {
  if (n == e->selected)
    return;
  const uint32_t list = EmblemList(e);
  VnSend(CtlFrameListGetItemFrameId(list, e->selected), CELL_MSG_SET_SELECTED, 0);
  VnSend(CtlFrameListGetItemFrameId(list, n), CELL_MSG_SET_SELECTED, 1);
  e->selected = n;
}

void EmblemCreate(EmblemPicker *e, const TabardRecord *cape) {
  const uint32_t frame = e->m_frameId;
  if (uint32_t view = FrameCreate(frame, CTL_VIEW_STYLE_SCROLL_ON_BOTTOM, VN_EMBLEM_CHILD_VIEW, UiCtlViewProc,
                                  nullptr, u"Emblems")) {
    // The list becomes the view's page, so EmblemList can be asked for it only after this.
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    CtlViewSetPage(view, &page);
  }
  const uint32_t list = EmblemList(e);
  if (list) {
    CtlFrameListSetLayoutFunc(list, CellsLayout);
    CtlFrameListSetMeasureFunc(list, CellsMeasure);
    const uint32_t count = ConstGuildGetValidEmblemCount();
    // The item code and the creation argument are both the emblem index. Clicks and SelectEmblem
    // rely on the code being that index.
    for (uint32_t i = 0; i < count; ++i)
      CtlFrameListAddItem(list, 0, i, CellProc, (void *)(uintptr_t)i);
    // Lit by hand, because selected already is 0 and SelectEmblem would return at once.
    VnSend(CtlFrameListGetItemFrameId(list, 0), CELL_MSG_SET_SELECTED, 1);
  }
  if (cape) {
    SelectEmblem(e, VnTabardClamp(*cape).emblem);
    ScrollToSelection(e);
  }
  // The view may still have no size here, so the scroll is tried again from the timer.
  FrameSetTimer(frame, TIMER_SCROLL, SCROLL_WAIT);
  FrameSetFormName(frame, u"VnGuildTabardEmblem");
}

// Picks an emblem other than the current one if there is one. With 172 emblems and 40 current, a
// draw of 40 or 212 gives 41; with 171 current, a draw of 171 wraps to 0.
void EmblemRandom(EmblemPicker *e) {
  const uint32_t count = ConstGuildGetValidEmblemCount();
  // Also guards the remainder against a count of zero.
  if (count) {
    uint32_t n = VnGuildSvc().random() % count;
    if (n == e->selected)
      n = (n + 1) % count;
    // Still equal when there is a single emblem, as (0 + 1) % 1 is 0.
    if (n != e->selected)
      SelectEmblem(e, n);
  }
  ScrollToSelection(e);
}

// ---- Pattern picker ----------------------------------------------------------------

struct PatternPicker {
  // As with the other pickers, the record starts complete: shape 0 and trim 0 stand when no cape
  // is given.
  uint32_t m_frameId = 0;
  uint32_t shape = 0;
  uint32_t trim = 0;
};

struct ArrowRow {
  int32_t code;
  const char16_t *name;
  uint32_t flags;
};
// One row per arrow: its child code, its frame name and the flags from which VnTabardArrowImage
// picks the picture.
const ArrowRow ARROWS[] = {
    {VN_PATTERN_CHILD_LEFT_LARGE, u"BtnLeftLarge", VN_ARROW_LEFT_LARGE},
    {VN_PATTERN_CHILD_LEFT, u"BtnLeft", VN_ARROW_LEFT},
    {VN_PATTERN_CHILD_RIGHT, u"BtnRight", VN_ARROW_RIGHT},
    {VN_PATTERN_CHILD_RIGHT_LARGE, u"BtnRightLarge", VN_ARROW_RIGHT_LARGE},
};

void PatternCreate(PatternPicker *p, const TabardRecord *cape) {
  const uint32_t frame = p->m_frameId;
  if (cape) {
    const TabardRecord t = VnTabardClamp(*cape);
    p->shape = t.shape;
    p->trim = t.trim;
  }
  VnGuildText(frame, 0, VN_PATTERN_CHILD_TEXT, TextEncodeId(TEXT_PATTERN_LABEL));
  // Each arrow is an ordinary button with a second class added, which supplies its size, insets
  // and picture.
  for (const ArrowRow &a : ARROWS)
    if (uint32_t button = FrameCreate(frame, 0, a.code, UiCtlBtnProc, nullptr, a.name))
      FrameAddClass(button, VnTabardArrowButtonProc, a.flags);
  FrameSetFormName(frame, u"VnGuldTabardPattern");
}

// The small arrows step the trim and carry into the shape: {3, 31} one to the right gives {4, 0}.
// The large ones step the shape and keep the trim: {0, 7} to the left wraps to {8, 7}.
void PatternNotify(PatternPicker *p, const FrameNotifyRec *n) {
  if (n->notifyId != CTL_BTN_NOTIFY_CLICK)
    return;
  switch (n->childCode) {
    case VN_PATTERN_CHILD_LEFT_LARGE: VnTabardStep(&p->shape, &p->trim, -1, true); break;
    case VN_PATTERN_CHILD_LEFT: VnTabardStep(&p->shape, &p->trim, -1, false); break;
    case VN_PATTERN_CHILD_RIGHT: VnTabardStep(&p->shape, &p->trim, 1, false); break;
    case VN_PATTERN_CHILD_RIGHT_LARGE: VnTabardStep(&p->shape, &p->trim, 1, true); break;
    // Returns before the notice below, so a click from another child does not report a change.
    default: return;
  }
  FrameNotifyParent(p->m_frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
}

void PatternLayout(PatternPicker *p, const FrameLayoutRec *rec) {
  // For a width of 400 the left arrows start at x 0 and 23, the text runs from 48 to 352, and the
  // right arrows start at 356 and 379. Below a width of 96 the text has no width left.
  const float w = rec->clientWidth, h = rec->clientHeight, y = (h - ARROW) / 2;
  FrameSetRect(FrameGetChild(p->m_frameId, VN_PATTERN_CHILD_LEFT_LARGE), {0, y}, {ARROW, ARROW});
  FrameSetRect(FrameGetChild(p->m_frameId, VN_PATTERN_CHILD_LEFT), {ARROW + 2, y}, {ARROW, ARROW});
  FrameSetRect(FrameGetChild(p->m_frameId, VN_PATTERN_CHILD_TEXT), {2 * ARROW + 6, 0},
               {std::max(0.0f, w - 4 * ARROW - 12), h});
  FrameSetRect(FrameGetChild(p->m_frameId, VN_PATTERN_CHILD_RIGHT), {w - 2 * ARROW - 2, y}, {ARROW, ARROW});
  FrameSetRect(FrameGetChild(p->m_frameId, VN_PATTERN_CHILD_RIGHT_LARGE), {w - ARROW, y}, {ARROW, ARROW});
}

// ---- Common procedure --------------------------------------------------------------

template <class T>
int32_t PickerProc(const FrameMsgHdr *hdr, void *param, void *extra, void (*create)(T *, const TabardRecord *)) {
  // Handles creation and destruction for all three pickers; create fills in the record and builds
  // the children.
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      int32_t result = FrameDefProc(hdr, param, extra);
      if (T *t = CtlRecordCreate<T>(hdr)) {
        t->m_frameId = hdr->frameId;
        // param points to a pointer to the cape, hence the double step. Either may be null, and
        // create then gets a null cape.
        create(t, param ? *(const TabardRecord *const *)param : nullptr);
      }
      return result;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<T>(hdr);
      return FrameDefProc(hdr, param, extra);
    default:
      return 0;
  }
}

// The picker procedures test this before looking for their record, since at creation there is none
// yet and at destruction PickerProc has to remove it.
bool IsLifeMessage(uint32_t msgId) {
  return msgId == FRAME_MSG_CREATE || msgId == FRAME_MSG_DESTROY;
}

}  // namespace

// Images come in pairs, normal on the even index and pushed on the odd one after it. Plain left is
// what remains when no tested flag is set, so flags 0 give 2 and 3. When several flags are set the
// first test wins: 3 gives the large left arrow, image 0.
uint32_t VnTabardArrowImage(uint32_t flags, bool pushed) {
  uint32_t first = 2;
  if (flags & VN_ARROW_LEFT_LARGE)
    first = 0;
  else if (flags & VN_ARROW_RIGHT)
    first = 4;
  else if (flags & VN_ARROW_RIGHT_LARGE)
    first = 6;
  else if (flags & VN_ARROW_ZOOM)
    first = 8;
  return first + (pushed ? 1 : 0);
}

// Keeps no record per button; the flags in the header and the button's pushed state are enough to
// choose the picture.
int32_t VnTabardArrowButtonProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT: {
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(VN_ART_TABARD_ARROWS, path);
      // A 128 by 64 sheet holds six images of 21 across and three down, room enough for the ten.
      s_arrowImages = FrameImageListCreateFromArt(17, 7, 0, Coord2u(21, 21), Coord2u(128, 64), path, ARROW_IMAGES);
      return 1;
    }
    case FRAME_MSG_CLASS_SHUTDOWN:
      HandleCloseSafe(s_arrowImages);
      s_arrowImages = nullptr;
      return 1;
    // Zero insets leave the whole frame to the picture.
    case FRAME_MSG_GET_INSETS:
      if (extra)
        *(FrameRect *)extra = {0, 0, 0, 0};
      return 1;
    case FRAME_MSG_MEASURE:
      if (const auto *rec = (const FrameMeasureRec *)param; rec && rec->desired)
        *rec->desired = {ARROW, ARROW};
      return 1;
    case FRAME_MSG_CONTENT_REQUEST: {
      auto *request = (FrameContentRequest *)param;
      if (!request || request->kind != 0)
        break;
      if (s_arrowImages)
        FrameContentAddImage(hdr->frameId, request->rect, s_arrowImages,
                             VnTabardArrowImage(hdr->flags, CtlBtnIsPushed(hdr->frameId)), request->layer,
                             request->model);
      // Answered even when the image list is missing, so FrameDefProc is not asked to draw
      // instead.
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnTabardColorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (IsLifeMessage(hdr->msgId))
    return PickerProc<ColorPicker>(hdr, param, extra, ColorCreate);
  ColorPicker *c = CtlRecordGet<ColorPicker>(hdr);
  if (!c)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
      // Six draws in all, brightness before colour id for each target. A scripted random source
      // depends on this order, as its next value goes to whichever picker draws after.
      for (ConstColorGuild &color : c->m_colors) {
        color.brightness = VnGuildSvc().random() & 15;
        color.colorId = VnGuildSvc().random() & 15;
      }
      Palette(c);
      return 1;
    case VN_PICKER_MSG_WRITE:
      ASSERT_MSG(extra, "tabard");
      // Writes the three colour words and leaves the rest alone, so one cape can be sent through
      // all three pickers in turn.
      if (auto *t = (TabardRecord *)extra)
        for (uint32_t target = 0; target < TARGETS; ++target)
          *TargetWord(t, target) = ConstColorPackGuild(c->m_colors[target]);
      return 1;
    case VN_PICKER_MSG_READ:
      if (param)
        ColorRead(c, *(const TabardRecord *)param);
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      // Notices below FRAME_NOTIFY_EX are left to FrameDefProc.
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        ColorNotify(c, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        ColorLayout(c, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnTabardEmblemProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (IsLifeMessage(hdr->msgId))
    return PickerProc<EmblemPicker>(hdr, param, extra, EmblemCreate);
  EmblemPicker *e = CtlRecordGet<EmblemPicker>(hdr);
  if (!e)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
      EmblemRandom(e);
      return 1;
    case VN_PICKER_MSG_WRITE:
      ASSERT_MSG(extra, "tabard");
      if (extra)
        ((TabardRecord *)extra)->emblem = e->selected;
      return 1;
    case VN_PICKER_MSG_READ:
      if (param) {
        // The clamp keeps the index within what the list can show: in a set of 172, emblem 200
        // becomes 171.
        SelectEmblem(e, VnTabardClamp(*(const TabardRecord *)param).emblem);
        ScrollToSelection(e);
      }
      return 1;
    // While the view exists but has no size, the timer is set again to wait another 0.1 seconds.
    // Once it has one, the selection is scrolled into view and the timer is not set again.
    case FRAME_MSG_TIMER: {
      const uint32_t view = FrameGetChild(e->m_frameId, VN_EMBLEM_CHILD_VIEW);
      FramePoint pos = {}, size = {};
      if (view)
        FrameGetPlacement(view, &pos, &size, nullptr, nullptr);
      if (view && (size.x <= 0 || size.y <= 0))
        FrameSetTimer(e->m_frameId, TIMER_SCROLL, SCROLL_WAIT);
      else
        ScrollToSelection(e);
      return 1;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      const auto *n = (const FrameNotifyRec *)param;
      if (!n || n->notifyId < FRAME_NOTIFY_EX)
        break;
      // A cell's click comes up through the list inside the view.
      const auto *cell = n->childCode == VN_EMBLEM_CHILD_VIEW && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM
                             ? (const FrameNotifyRec *)n->a
                             : nullptr;
      if (cell && cell->notifyId == CELL_NOTIFY_CLICK) {
        // The cell's child code is the emblem index it was added with in EmblemCreate.
        const uint32_t index = (uint32_t)cell->childCode;
        ASSERT_MSG(index < ConstGuildGetValidEmblemCount(), "index < ConstGuildGetValidEmblemCount()");
        if (index < ConstGuildGetValidEmblemCount()) {
          // Clicking the cell already selected changes nothing here, yet the parent is still
          // notified.
          SelectEmblem(e, index);
          FrameNotifyParent(e->m_frameId, VN_PICKER_NOTIFY_CHANGED, nullptr, nullptr);
        }
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT:
      if (const auto *rec = (const FrameLayoutRec *)param)
        FrameSetRect(FrameGetChild(e->m_frameId, VN_EMBLEM_CHILD_VIEW), {0, 0},
                     {rec->clientWidth, rec->clientHeight});
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t VnTabardPatternProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (IsLifeMessage(hdr->msgId))
    return PickerProc<PatternPicker>(hdr, param, extra, PatternCreate);
  PatternPicker *p = CtlRecordGet<PatternPicker>(hdr);
  if (!p)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case VN_PICKER_MSG_RANDOMIZE:
      // Shape is drawn before trim, and each remainder keeps its value inside the range the arrows
      // step through.
      p->shape = VnGuildSvc().random() % VN_TABARD_SHAPES;
      p->trim = VnGuildSvc().random() % VN_TABARD_TRIMS;
      return 1;
    case VN_PICKER_MSG_WRITE:
      ASSERT_MSG(extra, "tabard");
      if (auto *t = (TabardRecord *)extra) {
        t->shape = p->shape;
        t->trim = p->trim;
        // The flags word is not edited by this picker. It comes from word 6, the last of the
        // guild's present cape, and is 0 without a guild or a cape.
        const uint32_t guild = VnGuildSvc().guildId();
        const uint32_t *cape = guild ? VnGuildSvc().guildCape(guild) : nullptr;
        t->flags = cape ? cape[6] : 0;
      }
      return 1;
    case VN_PICKER_MSG_READ:
      if (param) {
        // Takes shape and trim only; the flags of the cape read are not kept, as a write fetches
        // them anew.
        const TabardRecord t = VnTabardClamp(*(const TabardRecord *)param);
        p->shape = t.shape;
        p->trim = t.trim;
      }
      return 1;
    case FRAME_MSG_CHILD_NOTIFY:
      if (param && ((const FrameNotifyRec *)param)->notifyId >= FRAME_NOTIFY_EX) {
        PatternNotify(p, (const FrameNotifyRec *)param);
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        PatternLayout(p, (const FrameLayoutRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

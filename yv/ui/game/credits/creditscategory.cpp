// A credits category: heading, sub-heading, a centred column of names and
// two columns of names, built from the record's texts as they decode.
#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/game/credits/credits.h"

namespace {

// Builds one block of the credits as a frame whose children are text controls, one for each
// heading and name. Creation reads the CreditsRecord, makes the headings and asks for the name
// lists to be decoded; each decoded list comes back as a message, is cut at its semicolons and
// becomes name frames. The child codes are the state these steps share: a run of names is filled
// upwards from its first code, and clearing, layout and measuring all stop at the first code
// without a frame. Layout and measuring use the same walk, so they visit the children in the same
// order.
enum : uint32_t {
  TEXT_STYLE_HEADING = 9,
  TEXT_STYLE_SUBHEADING = 8,
  TEXT_STYLE_NAME = 0,
  TEXT_LAYOUT_PARAM = 64,
  STYLE_HEADING = 0x300,
  STYLE_NAME = 0,
  PLACE_ROW = FRAME_MARGINS_TOP | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_HEIGHT,
  PLACE_LEFT = FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT | FRAME_MARGINS_USE_HEIGHT,
  PLACE_RIGHT = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_HEIGHT,
};

// Lives from Create to FRAME_MSG_DESTROY. CONST_TEXT_NONE marks a column the record does not have,
// and columnA also decides in SplitNames whether a lone name of column B may move to the centred
// run.
struct Category {
  uint32_t frameId = 0;
  uint32_t columnA = CONST_TEXT_NONE;
  uint32_t columnB = CONST_TEXT_NONE;
};

// The credits' text controls: a style and room around the text of their own.
int32_t TextProc(const FrameMsgHdr *hdr, void *param, void *extra, int32_t style,
                 const FrameRect &insets) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlTextProc);
    case FRAME_MSG_CREATED:
      FrameSetTextStyle(hdr->frameId, style);
      CtlTextSetLayoutParam(hdr->frameId, TEXT_LAYOUT_PARAM);
      break;
    case FRAME_MSG_GET_INSETS:
      // The insets are written only when the caller gave a place for them, but the message counts
      // as handled either way.
      if (extra)
        *(FrameRect *)extra = insets;
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Each text is requested with the first child code of its run as the key, by which DecodedText
// later tells the columns apart. This runs again when the UI scale changes, so the splitting must
// cope with name frames that already exist.
void Decode(Category *c) {
  if (c->columnA != CONST_TEXT_NONE)
    FrameSetCodedText(c->frameId, TextEncodeId(c->columnA), CREDITS_CHILD_CENTRED_FIRST);
  if (c->columnB != CONST_TEXT_NONE)
    FrameSetCodedText(c->frameId, TextEncodeId(c->columnB), CREDITS_CHILD_COLUMNS_FIRST);
}

// Destroys the name frames from code on up to term, stopping at the first
// code without one.
void DestroyRun(uint32_t frame, int32_t code, int32_t term) {
  // Stopping at the first gap is enough because SplitNames numbers the names of a run
  // consecutively.
  for (; code < term; ++code) {
    const uint32_t child = FrameGetChild(frame, code);
    if (!child)
      break;
    FrameDestroy(child);
  }
}

// Looks for anything but separators in the rest of the list, so a trailing semicolon does not
// count as another name: after "Ann" a rest of ";" gives false and ";Bo" gives true.
bool HasMoreNames(const char16_t *cursor) {
  for (; *cursor; ++cursor)
    if (*cursor != u';')
      return true;
  return false;
}

// Turns one decoded list into name frames, reusing the frame of a code where there is one and
// destroying those left over from a longer list. With five old names and three new ones, the first
// three frames get new text and the other two go.
void SplitNames(Category *c, const char16_t *text, int32_t first, int32_t term) {
  ASSERT_MSG(first < term, "childCodeFirst < childCodeTerm");
  const uint32_t frame = c->frameId;
  int32_t code = first;
  const char16_t *cursor = text ? text : u"";
  TArray<char16_t> name;
  while (StrTokenizeArray(&cursor, &name, u";")) {
    // A lone name of the two columns stands centred, as column A's do.
    if (c->columnA == CONST_TEXT_NONE && code == CREDITS_CHILD_COLUMNS_FIRST &&
        !HasMoreNames(cursor)) {
      // The limit moves together with the code, so that the range check and the final DestroyRun
      // work on the centred run from here on.
      code = CREDITS_CHILD_CENTRED_FIRST;
      term = CREDITS_CHILD_CENTRED_TERM;
      // The two columns may hold the names of an earlier decoding.
      DestroyRun(frame, CREDITS_CHILD_COLUMNS_FIRST, CREDITS_CHILD_COLUMNS_TERM);
    } else if (c->columnA == CONST_TEXT_NONE && code == CREDITS_CHILD_COLUMNS_FIRST) {
      // And the centred run may hold an earlier lone name.
      DestroyRun(frame, CREDITS_CHILD_CENTRED_FIRST, CREDITS_CHILD_CENTRED_TERM);
    }
    // The last code of a run is never given to a name: a run from 10 up to but not including 14
    // takes names at 10, 11 and 12. The test after the assertion ends the loop if execution
    // continues past it.
    ASSERT_MSG(code + 1 < term, "childCode < childCodeTerm");
    if (code + 1 >= term)
      break;
    uint32_t child = FrameGetChild(frame, code);
    if (!child)
      child = FrameCreate(frame, STYLE_NAME, code, CreditsNameProc, nullptr, nullptr);
    if (child)
      CtlTextSetText(child, name.Ptr());
    ++code;
    name.Clear();
  }
  DestroyRun(frame, code, term);
}

void Create(const FrameMsgHdr *hdr, void *param) {
  // The message parameter points at the slot that holds the create argument, hence the second
  // dereference to reach the record.
  const auto *rec = param ? *(const CreditsRecord **)param : nullptr;
  ASSERT_MSG(rec, "msg.createParam");
  Category *c = CtlRecordCreate<Category>(hdr);
  if (!c || !rec)
    return;
  const uint32_t frame = hdr->frameId;
  // The frame and both columns must be in the record before Decode, which reads all three.
  c->frameId = frame;
  c->columnA = rec->columnA;
  c->columnB = rec->columnB;
  if (rec->heading != CONST_TEXT_NONE)
    FrameCreate(frame, STYLE_HEADING, CREDITS_CHILD_HEADING, CreditsHeadingProc,
                (void *)TextEncodeId(rec->heading), nullptr);
  if (rec->subheading != CONST_TEXT_NONE)
    FrameCreate(frame, STYLE_HEADING, CREDITS_CHILD_SUBHEADING, CreditsSubheadingProc,
                (void *)TextEncodeId(rec->subheading), nullptr);
  FrameSetMouseFlags(frame, 0, ~0u);
  Decode(c);
  // The handler for this message calls Decode again, which renews the names through the same path
  // as at creation.
  FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
}

void DecodedText(Category *c, const FrameDecodedText *d) {
  if (!d)
    return;
  if (d->key == CREDITS_CHILD_CENTRED_FIRST)
    SplitNames(c, d->text, CREDITS_CHILD_CENTRED_FIRST, CREDITS_CHILD_CENTRED_TERM);
  else if (d->key == CREDITS_CHILD_COLUMNS_FIRST)
    SplitNames(c, d->text, CREDITS_CHILD_COLUMNS_FIRST, CREDITS_CHILD_COLUMNS_TERM);
  else
    ASSERT_ALWAYS("Unknown credits column.");
  // The name frames may have changed in number and size, so both the layout and the size of the
  // category are out of date after a split.
  FrameRecalcLayout(c->frameId);
  FrameInvalidateLayout(c->frameId);
}

// The walk Layout and Measure share: the centred rows from the top, then
// the two columns side by side under them.
template <class Rows, class Column>
void Walk(uint32_t frame, FrameRect *margins, Rows row, Column column) {
  // Either heading may be absent without hiding the other, so a missing child is skipped here,
  // while in the runs of names it ends the loop.
  for (int32_t code = CREDITS_CHILD_HEADING; code <= CREDITS_CHILD_SUBHEADING; ++code)
    if (uint32_t child = FrameGetChild(frame, code))
      row(child, margins);
  for (int32_t code = CREDITS_CHILD_CENTRED_FIRST; code < CREDITS_CHILD_CENTRED_TERM; ++code) {
    const uint32_t child = FrameGetChild(frame, code);
    if (!child)
      break;
    row(child, margins);
  }
  // Half the width is also the middle position because both callers start at x0 = 0: a rectangle
  // from 0 to 400 gives a left half of 0 to 200 and a right half of 200 to 400. Both halves are
  // copied after the centred rows have been walked, so the columns start under them.
  const float middle = (margins->x1 - margins->x0) * 0.5f;
  FrameRect left = {margins->x0, margins->y0, middle, margins->y1};
  FrameRect right = {middle, margins->y0, margins->x1, margins->y1};
  // Names alternate between the columns by code: of five names, the first, third and fifth stand
  // on the left, the second and fourth on the right.
  for (int32_t code = CREDITS_CHILD_COLUMNS_FIRST; code < CREDITS_CHILD_COLUMNS_TERM; code += 2) {
    const uint32_t child = FrameGetChild(frame, code);
    if (!child)
      break;
    column(child, &left, PLACE_LEFT, 0);
  }
  for (int32_t code = CREDITS_CHILD_COLUMNS_FIRST + 1; code < CREDITS_CHILD_COLUMNS_TERM;
       code += 2) {
    const uint32_t child = FrameGetChild(frame, code);
    if (!child)
      break;
    column(child, &right, PLACE_RIGHT, 1);
  }
}

void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  if (!rec)
    return;
  FrameRect margins = {0, 0, rec->clientWidth, rec->clientHeight};
  Walk(
      frame, &margins,
      [](uint32_t child, FrameRect *m) { FrameMarginsPlace(child, PLACE_ROW, m, nullptr); },
      [](uint32_t child, FrameRect *m, uint32_t flags, int) {
        FrameMarginsPlace(child, flags, m, nullptr);
      });
}

void Measure(uint32_t frame, const FrameMeasureRec *rec) {
  if (!rec || !rec->desired)
    return;
  FrameRect margins = {0, 0, std::max(rec->availWidth, 0.0f), std::max(rec->availHeight, 0.0f)};
  FramePoint out = {0, 0};
  FramePoint columns[2] = {{0, 0}, {0, 0}};
  Walk(
      frame, &margins,
      [&out](uint32_t child, FrameRect *m) {
        FrameMarginsMeasure(child, PLACE_ROW, m, &out, nullptr);
      },
      [&columns](uint32_t child, FrameRect *m, uint32_t flags, int side) {
        FrameMarginsMeasure(child, flags, m, &columns[side], nullptr);
      });
  // The columns stand side by side, so only the taller one adds height, while their widths add up.
  // Rows of 200 x 100 over columns of 90 x 60 and 120 x 40 give 210 x 160.
  out.y += std::max(columns[0].y, columns[1].y);
  out.x = std::max(out.x, columns[0].x + columns[1].x);
  *rec->desired = out;
}

}  // namespace

int32_t CreditsHeadingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The insets follow the order x0, y0, x1, y1, so a heading has 16 at y0, 64 at y1 and nothing at
  // the sides.
  return TextProc(hdr, param, extra, TEXT_STYLE_HEADING, {0, 16, 0, 64});
}

int32_t CreditsSubheadingProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, TEXT_STYLE_SUBHEADING, {0, 8, 0, 32});
}

int32_t CreditsNameProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return TextProc(hdr, param, extra, TEXT_STYLE_NAME, {4, 4, 4, 4});
}

int32_t CreditsCategoryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Category>(hdr);
      break;
    case FRAME_MSG_DECODED_TEXT:
      if (Category *c = CtlRecordGet<Category>(hdr))
        DecodedText(c, (const FrameDecodedText *)param);
      return 1;
    case FRAME_MSG_UI_SCALE:
      if (Category *c = CtlRecordGet<Category>(hdr))
        Decode(c);
      break;
    case FRAME_MSG_LAYOUT:
      Layout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE:
      Measure(hdr->frameId, (const FrameMeasureRec *)param);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

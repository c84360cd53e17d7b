// The licence-agreement dialog.
#include "yv/ui/account/actdlgeula.h"

#include <cstring>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"

namespace {

enum : uint32_t {
  TEXT_TITLE = 82,
  TEXT_ACCEPT = 83,
  TEXT_DECLINE = 84,
  STYLE_LIST = 0x20000,
  STYLE_ACCEPT = 0x24000,
  STYLE_DECLINE = 0x22000,
  TEXT_LANGUAGES = 11,
  MSG_LANGUAGE = 64,
};
// Taken off the list's width before the text is broken into lines, so a list 384 wide wraps at
// 364.
constexpr float TEXT_MARGIN = 20;
// Tall enough that the height of the view plays no part in measuring; the list takes the lines
// however many there are.
constexpr float HEIGHT_LIMIT = 100000;
constexpr float BUTTON_WIDTH = 120;

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// ---------------------------------------------------------------------------
// Line items: a copy of one measured line of the loaded text.

struct Line {
  // Points into Eula::text and is not owned. The items must be cleared before that string is
  // changed or destroyed.
  const char16_t *text;
  uint32_t count;
  float width, height;
};

// One list item. It copies the Line it is created with into its own record, then draws, measures
// and reports the text from there; without a record it draws nothing and measures zero.
int32_t LineProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      // param points to the create parameter, which is itself a pointer to the caller's Line,
      // hence the two dereferences.
      const Line *from = param ? *(const Line *const *)param : nullptr;
      if (!from || !from->text)
        break;
      if (Line *line = CtlRecordCreate<Line>(hdr))
        *line = *from;
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Line>(hdr);
      break;
    case FRAME_MSG_DRAW: {
      Line *line = CtlRecordGet<Line>(hdr);
      auto *draw = (const FrameDrawRec *)param;
      if (line && (draw->dirtyLayers & (1u << FRAME_CONTENT_LAYER_TEXT)) && line->count) {
        FrameTextContentRec rec = {line->text, line->count, draw->clientRect, 0, 0, 0, nullptr,
                                   nullptr};
        FrameContentAddTextRecord(frame, &rec);
      }
      break;
    }
    case EULA_LINE_MSG_GET_TEXT:
      if (Line *line = CtlRecordGet<Line>(hdr); line && param)
        ((std::u16string *)param)->assign(line->text, line->count);
      return 1;
    case FRAME_MSG_MEASURE:
      if (auto *rec = (const FrameMeasureRec *)param) {
        Line *line = CtlRecordGet<Line>(hdr);
        *rec->desired = line ? FramePoint{line->width, line->height + 2} : FramePoint{0, 0};
        return 1;
      }
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// ---------------------------------------------------------------------------
// The dialog

struct Eula {
  const ConstEula *entry = nullptr;
  // Set on a successful load and sent to the parent with the acceptance.
  uint32_t version = 0;
  // Layout builds no items while this is false.
  bool loaded = false;
  std::u16string text;
};

uint32_t Page(uint32_t dlg) {
  uint32_t view = Child(dlg, EULA_CHILD_TEXT);
  return view ? CtlViewGetPage(view) : 0;
}

// Replaces the text with the one for the current language. Callers clear the list first when it
// may hold items, since these point into the string emptied here. Without a readable file the
// accept button is switched off, as there is nothing to agree to.
void EulaDlgLoadText(uint32_t dlg, Eula *e) {
  e->loaded = false;
  e->text.clear();
  if (!e->entry)
    return;
  uint32_t language = ActSvc().textLanguage();
  // Valid languages are 0 to 10; anything higher, such as 11, uses entry 0 and stays inside the
  // table.
  if (language >= TEXT_LANGUAGES)
    language = 0;
  uint32_t fileId = e->entry->texts[language];
  HFile file = fileId ? FileOpenId(fileId, FILE_OPEN_READ, nullptr) : nullptr;
  if (!file) {
    LogMsgA(2, "Licence agreement file %u of territory %u not found", fileId,
            e->entry->territory);
    FrameEnable(Child(dlg, EULA_CHILD_ACCEPT), false);
    return;
  }
  uint32_t bytes = 0;
  const void *data = FileLock(file, &bytes);
  if (data) {
    // The decoded text is a copy, so the file can be unlocked and closed straight away.
    EulaDecodeText((const uint8_t *)data, bytes, &e->text);
    FileUnlock(file, data);
    e->version = e->entry->version;
    e->loaded = true;
  } else {
    FrameEnable(Child(dlg, EULA_CHILD_ACCEPT), false);
  }
  HandleClose(file);
}

// Places the children from the bottom up and rebuilds the line items. With height 360 and font
// height 16, gap is 8 and the buttons are 28 high at y 8; the title sits at y 332, and the list
// runs from 44 to 324.
void EulaDlgLayout(uint32_t dlg, Eula *e, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, h = layout->clientHeight;
  float font = FrameGetFontHeight(dlg);
  float gap = font / 2;
  float bh = font + 12;
  float top = h - gap;
  if (uint32_t title = Child(dlg, EULA_CHILD_TITLE)) {
    FrameSetRect(title, {gap, top - font - 4}, {w - 2 * gap, font + 4});
    top -= font + 4 + gap;
  }
  if (uint32_t accept = Child(dlg, EULA_CHILD_ACCEPT))
    FrameSetRect(accept, {w / 2 - gap / 2 - BUTTON_WIDTH, gap}, {BUTTON_WIDTH, bh});
  if (uint32_t decline = Child(dlg, EULA_CHILD_DECLINE))
    FrameSetRect(decline, {w / 2 + gap / 2, gap}, {BUTTON_WIDTH, bh});
  float bottom = 2 * gap + bh;
  float listWidth = w - 2 * gap;
  if (uint32_t view = Child(dlg, EULA_CHILD_TEXT))
    FrameSetRect(view, {gap, bottom}, {listWidth, top > bottom ? top - bottom : 0});

  uint32_t page = Page(dlg);
  if (!page || !e->loaded)
    return;
  // Line breaks depend on the width, so each layout throws the old items away and measures the
  // text again.
  CtlFrameListClear(page);
  TArray<FrameTextLine> lines;
  FrameTextLayoutParams params = {FRAME_TEXT_REPORT_LINES, nullptr, nullptr, &lines, nullptr};
  FrameRect rect = {0, 0, listWidth - TEXT_MARGIN, HEIGHT_LIMIT};
  float size[2] = {};
  FrameMeasureText(size, dlg, e->text.c_str(), (uint32_t)e->text.size(), &rect, 0,
                   FRAME_TEXT_STYLE_DEFAULT, 0, &params);
  for (uint32_t i = 0; i < lines.Count(); ++i) {
    const FrameTextLine &l = lines[i];
    // This Line lives for one pass of the loop; LineProc copies it while the item is created.
    Line line = {e->text.c_str() + l.start, l.count, l.x1 - l.x0, l.y1 - l.y0};
    // The line's two y values may come in either order, so the sign is dropped. The font height is
    // the minimum, which keeps a blank line as a visible row.
    if (line.height < 0)
      line.height = -line.height;
    if (line.height < font)
      line.height = font;
    CtlFrameListAddItem(page, 0, i, LineProc, &line);
  }
}

void Create(uint32_t dlg, Eula *e, const ConstEula *entry) {
  uint32_t title = FrameCreate(dlg, 0, EULA_CHILD_TITLE, CtlTextProc, nullptr, u"TxtTitle");
  CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
  FrameSetTextStyle(title, 8);
  CtlViewPage page = {0, CtlFrameListProc, nullptr};
  FrameCreate(dlg, STYLE_LIST, EULA_CHILD_TEXT, UiCtlViewProc, &page, u"TxtEula");
  uint32_t accept = FrameCreate(dlg, STYLE_ACCEPT, EULA_CHILD_ACCEPT, UiCtlBtnProc, nullptr,
                                u"BtnAccept");
  CtlBtnSetCodedText(accept, TextEncodeId(TEXT_ACCEPT));
  uint32_t decline = FrameCreate(dlg, STYLE_DECLINE, EULA_CHILD_DECLINE, UiCtlBtnProc, nullptr,
                                 u"BtnDecline");
  CtlBtnSetCodedText(decline, TextEncodeId(TEXT_DECLINE));
  // A territory outside the table is treated like a missing entry from here on.
  if (entry && entry->territory >= EULAS) {
    LogMsgA(2, "Licence agreement for territory %u skipped", entry->territory);
    entry = nullptr;
  }
  e->entry = entry;
  if (!entry)
    FrameEnable(accept, false);
  // Must follow the creation of the accept button, which a failed load disables.
  EulaDlgLoadText(dlg, e);
  FrameRegisterMessage(dlg, FRAME_MSG_UI_SCALE);
}

// Both buttons go off before the parent is told. Together with the enabled check in the click
// handler this lets one answer through. The version travels as the pointer's value, not as an
// address.
void Answer(uint32_t dlg, Eula *e, bool accepted) {
  FrameEnable(Child(dlg, EULA_CHILD_ACCEPT), false);
  FrameEnable(Child(dlg, EULA_CHILD_DECLINE), false);
  if (accepted)
    FrameNotifyParent(dlg, EULA_NOTIFY_ACCEPTED, (void *)(uintptr_t)e->version, nullptr);
  else
    FrameNotifyParent(dlg, EULA_NOTIFY_DECLINED, nullptr, nullptr);
}

}  // namespace

void EulaDecodeText(const uint8_t *bytes, uint32_t count, std::u16string *out) {
  out->clear();
  // Integer division drops an odd last byte: 5 bytes give 2 units. A null pointer gives none.
  uint32_t units = bytes ? count / 2 : 0;
  uint32_t i = 0;
  if (units && ByteGetLe16(bytes) == 0xFEFF)
    i = 1;
  for (; i < units; ++i) {
    char16_t ch = (char16_t)ByteGetLe16(bytes + 2 * i);
    if (!ch)
      break;
    out->push_back(ch);
  }
}

int32_t ActDlgEulaProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    case FRAME_MSG_CREATE:
      if (Eula *e = CtlRecordCreate<Eula>(hdr))
        Create(dlg, e, param ? *(const ConstEula *const *)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      // The items point into the record's text, so they go before the record does.
      if (uint32_t page = Page(dlg))
        CtlFrameListClear(page);
      CtlRecordDestroy<Eula>(hdr);
      break;
    case FRAME_MSG_UI_SCALE:
      // The text language changed: the agreement in the new one.
      if (Eula *e = CtlRecordGet<Eula>(hdr)) {
        // The same order as on destruction: first the items, then the string they point into. The
        // layout requested below creates the new ones.
        if (uint32_t page = Page(dlg))
          CtlFrameListClear(page);
        EulaDlgLoadText(dlg, e);
        FrameInvalidateLayout(dlg);
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (Eula *e = CtlRecordGet<Eula>(hdr); e && param)
        EulaDlgLayout(dlg, e, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      Eula *e = CtlRecordGet<Eula>(hdr);
      if (!e || rec->notifyId != CTL_BTN_NOTIFY_CLICK || !FrameIsEnabled(rec->childId))
        break;
      if (rec->childCode == EULA_CHILD_ACCEPT)
        Answer(dlg, e, true);
      else if (rec->childCode == EULA_CHILD_DECLINE)
        Answer(dlg, e, false);
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

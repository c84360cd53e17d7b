// The developers' text-style dialog.
#include "yv/ui/dialog/dlgdev.h"

#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frnc.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/ui/controls/uictl.h"

namespace {

// Text ids, styles and flags for the dialog. TAG_STYLE is an index into the same styles that
// Create walks, the one STYLE_NAMES lists as BANNER_SUB.
enum : uint32_t {
  TEXT_SAMPLE = 41,
  TEXT_LITERAL = 8,  // shows its literal parameter
  DESCRIPTION_COLOR = 0xFFC7F0FE,
  TAG_STYLE = 9,
  VIEW_STYLE = 0x20380,
  DIALOG_FLAGS = 89,
  LINE_CHARS = 256,
};

// Indexed by text style number. The font table below has its own order: CINECAPTION is style 11
// but font 5, so the two cannot share a table.
const char16_t *const STYLE_NAMES[] = {
    u"BODY",     u"BODY_EMPHASIS", u"BODY_DEEMPHASIS", u"CONTROL",    u"CONTROL_DISABLED",
    u"CONTROL_HIGHLIGHT", u"TITLEBAR", u"HEADER_1", u"HEADER_2", u"BANNER_SUB", u"BANNER",
    u"CINECAPTION",
};
const char16_t *const FONT_NAMES[] = {
    u"BODY", u"BODY_EMPHASIS", u"TITLEBAR", u"HEADER_1", u"HEADER_2", u"CINECAPTION",
    u"BANNER_SUB", u"BANNER",
};
// Entry i names bit i of the style record's flags, so the order must follow the bits.
const char16_t *const EFFECT_NAMES[] = {
    u"Bold",   u"Hotkey",         u"Inverse",     u"Outline",   u"Shadow",
    u"Shadow Inverse", u"Shadow Soft", u"Strikeout", u"Underline",
};
// Nine names give the mask 0x1FF; it grows with the table. Flag bits outside it are reported as
// "?".
constexpr uint32_t KNOWN_EFFECT_NAMES = (1u << (sizeof EFFECT_NAMES / sizeof EFFECT_NAMES[0])) - 1;

// The bound comes from the header. Were it larger than the list, the remaining entries would be
// null and Create would pass them to a %s.
const char16_t *const TAGS[DLG_DEV_TEXT_TAGS] = {
    u"@CinName",  u"@ItemCommon", u"@ItemEnhance",  u"@ItemUncommon", u"@ItemRare",
    u"@ItemUnique", u"@ItemDull", u"@ItemBasic",    u"@ItemBonus",    u"@ItemAssign",
    u"@ItemCustom", u"@ItemRestrict", u"@Label",    u"@Quest",        u"@Warning",
};

// N is taken from the table itself, so the check follows its length; an index past the end yields
// "?" instead of a read out of bounds.
template <size_t N>
const char16_t *NameOf(const char16_t *const (&names)[N], uint32_t index) {
  return index < N ? names[index] : u"?";
}

// Wraps a plain string as coded text, for the calls that accept only that form; the final 0 ends
// the argument list.
const char16_t *Literal(const char16_t *text) {
  return TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, text, 0);
}

// Makes the view's page a frame list, which is what lets Create add items to it.
int32_t PageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, CtlFrameListProc);
  return FrameDefProc(hdr, param, extra);
}

void Create(uint32_t dlg) {
  CtlViewPage page = {0, PageProc, nullptr};
  uint32_t view = FrameCreate(dlg, VIEW_STYLE, 0, UiCtlViewProc, &page, nullptr);
  uint32_t list = 0;
  // The items belong to the page inside the view, not to the view. If no page comes back, list
  // stays 0 and the dialog is left without items.
  FrameSendMessage(view, CTL_VIEW_MSG_GET_PAGE, nullptr, &list);
  if (!list)
    return;
  // One counter runs through both loops to keep item codes distinct: style s has its sample at 2 *
  // s and its description at 2 * s + 1, and the tags follow.
  uint32_t code = 0;
  for (uint32_t s = 0; s < DLG_DEV_TEXT_STYLES; ++s) {
    uint32_t sample = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
    CtlTextSetCodedText(sample, TextEncodeId(TEXT_SAMPLE));
    FrameSetTextStyle(sample, (int32_t)s);
    uint32_t about = CtlFrameListAddItem(list, 0, code++, CtlTextProc, nullptr);
    std::u16string text =
        DlgDevTextDescribe(s, *ConstTxtStyleGet(s), FrameGetTextStyleHeight((int32_t)s));
    CtlTextSetText(about, text.c_str());
    CtlTextSetColor(about, DESCRIPTION_COLOR);
  }
  char16_t markup[LINE_CHARS];
  for (const char16_t *tag : TAGS) {
    // The tag serves as both colour name and visible text, as in "<c=@Label>@Label</c>", so a row
    // shows its own name in its own colour.
    StrPrintf(markup, LINE_CHARS, u"<c=%s>%s</c>", tag, tag);
    uint32_t item = CtlFrameListAddItem(list, 0, code++, CtlTextMlProc, nullptr);
    CtlTextMlSetCodedText(item, Literal(markup));
    FrameSetTextStyle(item, TAG_STYLE);
  }
}

}  // namespace

// Builds the text piece by piece, so LINE_CHARS limits a single formatted piece and not the whole
// result. Style and font numbers without a name still appear as numbers beside the "?".
std::u16string DlgDevTextDescribe(uint32_t style, const ConstTxtStyle &record, float height) {
  char16_t line[LINE_CHARS];
  std::u16string out;
  StrPrintf(line, LINE_CHARS, u"    * Style: %s (%d)\n    * Font: %s (%d)\n",
            NameOf(STYLE_NAMES, style), (int)style, NameOf(FONT_NAMES, record.font),
            (int)record.font);
  out += line;
  StrPrintf(line, LINE_CHARS, u"    * Effects: %#x", record.flags);
  out += line;
  // Flags 0x11 give "0x11 (Bold, Shadow)", 0x201 gives "0x201 (Bold, ?)" and 0x200 gives "0x200
  // (?)". With no flags the brackets are left out.
  if (record.flags) {
    out += u" (";
    bool first = true;
    for (uint32_t bit = 0; bit < sizeof EFFECT_NAMES / sizeof EFFECT_NAMES[0]; ++bit) {
      if (!(record.flags & (1u << bit)))
        continue;
      if (!first)
        out += u", ";
      out += EFFECT_NAMES[bit];
      first = false;
    }
    if (record.flags & ~KNOWN_EFFECT_NAMES)
      out += first ? u"?" : u", ?";
    out += u")";
  }
  out += u"\n";
  StrPrintf(line, LINE_CHARS, u"    * Color (RGB): 0x%X%X%X (%u, %u, %u)\n", record.red,
            record.green, record.blue, record.red, record.green, record.blue);
  out += line;
  StrPrintf(line, LINE_CHARS, u"    * Height: %.1f\n\n", (double)height);
  out += line;
  return out;
}

int32_t DlgDevTextProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->style |= 0x20;  // pop-up
      *query->baseFlags = DIALOG_FLAGS;
      return CtlClassQuery(hdr, param, extra, UiCtlDlgProc);
    }
    case FRAME_MSG_CREATE:
      FrameSetTitle(hdr->frameId, Literal(u"DlgDevText"));
      Create(hdr->frameId);
      break;
    case FRAME_MSG_MEASURE: {
      // The view's measure is the dialog's.
      auto *measure = (FrameMeasureRec *)param;
      // Code 0 is the view made in Create. Returning 1 ends the message here; without a view or a
      // place for the result, the default measure applies.
      uint32_t view = FrameGetChild(hdr->frameId, 0);
      if (measure && measure->desired && view) {
        FrameMeasure(measure->desired, view, {measure->availWidth, measure->availHeight});
        return 1;
      }
      break;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// The markup text control: one coded string, decoded into the current
// language and laid out with the markup engine three ways: to draw its
// plain text, to create its link buttons and image children, and to
// measure. It has no base class.
#include <new>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/exe/heap.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlimg.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltextbtn.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"

namespace {

using CtlTextMl::AnchorParam;
using CtlTextMl::TextState;

// Plain text is drawn into this layer alone, so a redraw whose dirtyLayers lacks the bit skips the
// markup pass.
constexpr uint32_t TEXT_LAYER_BIT = 1u << FRAME_CONTENT_LAYER_TEXT;
// Children are told apart by these codes when they notify. An image outside a link gets code 0
// instead, so the click handling passes it by.
constexpr int32_t CHILD_IMAGE = 1, CHILD_LINK = 2;
// Unlimited room when measuring.
constexpr float UNLIMITED = 1.0e7f;

// One array holds both strings: the coded one with its terminator, then the decoded one with its
// own. One coded unit followed by Hello gives decodedStart 2 and a Count of 2 + 6 = 8. The other
// arrays hold plain pointers and handles, so the Clear methods must release the entries.
struct Ml {
  TArray<char16_t> text{128};
  // An index, not a pointer, because appending can move the array's storage. It is -1 while no
  // decoded text is held.
  int32_t decodedStart = -1;
  uint32_t redecode = 0;
  uint32_t frameId = 0;
  TextState defaults{};
  TArray<CtlTextMlLink> anchors{32};
  // A link button keeps the index of its entry as user data, so entries must not move while the
  // buttons exist.
  TArray<AnchorParam *> linkParams{64};
  TArray<HGrMaterial> images{64};

  // The result points into text and goes stale when that array changes. An empty decoded text
  // gives a pointer to its terminator, not null.
  const char16_t *Decoded() const {
    return decodedStart >= 0 && (uint32_t)decodedStart < text.Count() ? text.Ptr() + decodedStart
                                                                        : nullptr;
  }
  // StrLen stops at the first terminator, so the decoded text behind the coded part is not
  // counted.
  uint32_t CodedCount() const { return text.Count() ? StrLen(text.Ptr()) + 1 : 0; }
  void ClearAnchors() {
    for (uint32_t i = 0; i < anchors.Count(); ++i)
      MemFree(anchors[i].text);
    anchors.Clear();
  }
  void ClearLinkParams() {
    for (uint32_t i = 0; i < linkParams.Count(); ++i)
      MemFree(linkParams[i]);
    linkParams.Clear();
  }
  void ClearImages() {
    for (uint32_t i = 0; i < images.Count(); ++i)
      HandleCloseSafe(images[i]);
    images.Clear();
  }
};

// What every snippet callback is handed.
struct Pass {
  // Travels through the markup engine as the callbacks' user pointer. It lives on RunMarkup's
  // stack, so no callback may keep it.
  Ml *ml;
  uint32_t frame;
  uint32_t style;
};

uint32_t AlignFlags(uint32_t style) {
  return style & CTLML_STYLE_SINGLE_LINE ? (uint32_t)FRAME_TEXT_SINGLE_LINE : 0u;
}

// Lays out (models != null adds it to the text layer) or measures one
// snippet, continuing from the pen.
void LayOut(const Pass *pass, const TextState *state, const FrameRect &lineRect, FramePoint *pen,
            FrameRect *bounds, uint32_t *charCount, const char16_t *text, bool draw,
            uint32_t flags = FRAME_TEXT_REPORT_BOUNDS | FRAME_TEXT_REPORT_CHARS | FRAME_TEXT_USE_FLOW,
            TArray<FrameTextLine> *lines = nullptr) {
  // The engine takes the pen from flow and leaves there the place where the next snippet
  // continues. charCount works both ways: it comes in as the number of characters offered and goes
  // out as the number laid out.
  FrameTextFlow flow = {pen->x, pen->y};
  uint32_t count = *charCount;
  FrameTextLayoutParams params = {flags, bounds, charCount, lines, &flow};
  if (draw) {
    FrameContentAddText(pass->frame, text, count, lineRect, AlignFlags(pass->style),
                        state->textStyle, state->textFlags, state->textColor, &params, nullptr,
                        FRAME_CONTENT_LAYER_TEXT);
  } else {
    float size[2];
    FrameMeasureText(size, pass->frame, text, count, &lineRect, AlignFlags(pass->style),
                     state->textStyle, state->textFlags, &params);
  }
  *pen = {flow.x, flow.y};
}

void CheckSnippetArgs(const FramePoint *pen, const FrameRect *bounds, const uint32_t *charCount,
                      const void *user) {
  ASSERT_MSG(user, "param");
  ASSERT_MSG(charCount && *charCount, "snippetCharCount");
  ASSERT_MSG(pen, "offset");
  ASSERT_MSG(bounds, "bounds");
}

// Link text that is reported, not shown: taken whole, placing nothing.
bool SkipReportedLink(const Pass *pass, const TextState *state, FrameRect *bounds) {
  if (!state->inAnchor || !(pass->style & CTLML_STYLE_REPORT_LINKS))
    return false;
  *bounds = {0, 0, 0, 0};
  // charCount and pen stay as they came in, so the whole snippet counts as taken and the text
  // after the link continues where the text before it stopped.
  return true;
}

void DrawSnippet(const TextState *state, const FrameRect &lineRect, FramePoint *pen,
                 FrameRect *bounds, uint32_t *charCount, const char16_t *text, void *user) {
  CheckSnippetArgs(pen, bounds, charCount, user);
  auto *pass = (const Pass *)user;
  if (SkipReportedLink(pass, state, bounds))
    return;
  // Link buttons draw link text; here it only takes its room.
  LayOut(pass, state, lineRect, pen, bounds, charCount, text, !state->inAnchor);
}

void MeasureSnippet(const TextState *state, const FrameRect &lineRect, FramePoint *pen,
                    FrameRect *bounds, uint32_t *charCount, const char16_t *text, void *user) {
  CheckSnippetArgs(pen, bounds, charCount, user);
  auto *pass = (const Pass *)user;
  if (SkipReportedLink(pass, state, bounds))
    return;
  LayOut(pass, state, lineRect, pen, bounds, charCount, text, false);
}

// Copies link text for the parent's list and places nothing, taking each snippet whole. A link
// that arrives in several snippets gives several entries with the same anchorId. The copies belong
// to ml->anchors, and ClearAnchors frees them.
void CollectSnippet(const TextState *state, const FrameRect &, FramePoint *pen, FrameRect *bounds,
                    uint32_t *charCount, const char16_t *text, void *user) {
  CheckSnippetArgs(pen, bounds, charCount, user);
  auto *pass = (const Pass *)user;
  *bounds = {0, 0, 0, 0};
  if (!state->inAnchor)
    return;
  uint32_t count = *charCount;
  auto *copy = (char16_t *)MEM_ALLOC(((size_t)count + 1) * sizeof(char16_t), 0);
  for (uint32_t i = 0; i < count; ++i)
    copy[i] = text[i];
  copy[count] = 0;
  pass->ml->anchors.Add({state->anchorId, copy});
}

// Plain text is laid out undrawn, just to move the pen. Link text is laid out with line reporting
// on, and each line that holds characters gets a button, so a link wrapped over three lines
// becomes three buttons.
void ChildSnippet(const TextState *state, const FrameRect &lineRect, FramePoint *pen,
                  FrameRect *bounds, uint32_t *charCount, const char16_t *text, void *user) {
  CheckSnippetArgs(pen, bounds, charCount, user);
  auto *pass = (const Pass *)user;
  if (SkipReportedLink(pass, state, bounds))
    return;
  if (!state->inAnchor) {
    LayOut(pass, state, lineRect, pen, bounds, charCount, text, false);
    return;
  }
  TArray<FrameTextLine> lines(8);
  LayOut(pass, state, lineRect, pen, bounds, charCount, text, false,
         FRAME_TEXT_REPORT_BOUNDS | FRAME_TEXT_REPORT_CHARS | FRAME_TEXT_REPORT_LINES |
             FRAME_TEXT_USE_FLOW,
         &lines);
  Ml *ml = pass->ml;
  for (uint32_t i = 0; i < lines.Count(); ++i) {
    const FrameTextLine &line = lines[i];
    if (!line.count)
      continue;
    // Each button gets its own copy of the anchor, since state belongs to the markup run and a
    // click comes later. ClearLinkParams frees it.
    auto *anchor = (AnchorParam *)MEM_ALLOC(sizeof(AnchorParam), 0);
    anchor->anchorId = state->anchorId;
    StrCopy(anchor->anchorText, state->anchorText, CtlTextMl::TEXT_CHARS);
    uint32_t index = ml->linkParams.Add(anchor);
    uint32_t child = FrameCreate(pass->frame,
                                 pass->style & CTLML_STYLE_LINK_PRESS
                                     ? (uint32_t)CTL_TEXTBTN_STYLE_CLICK_ON_PRESS
                                     : 0u,
                                 CHILD_LINK, CtlTextBtnProc, nullptr, nullptr);
    if (!child)
      continue;
    // The button finds its anchor by its place in the link parameters.
    FrameSetUserData(child, index);
    CtlTextBtnSetText(child, line.text + line.start, line.count);
    CtlTextBtnSetColor(child, state->linkColor);
    CtlTextBtnSetHoverColor(child, state->linkHoverColor);
    CtlTextBtnSetTextFlags(child, state->linkTextFlags);
    FrameSetRect(child, {line.x0, line.y0}, {line.x1 - line.x0, line.y1 - line.y0});
  }
}

// Unlike a link button, an image in a link carries the anchorId itself as user data, not an index
// into linkParams, and the child notification code reads it that way.
void ChildImage(const TextState *state, HGrMaterial material, const FramePoint &pos,
                const FramePoint &size, const FramePoint &artSize, const FramePoint &viewPos,
                const FramePoint &viewSize, void *user) {
  auto *pass = (const Pass *)user;
  bool link = state->inAnchor != 0;
  uint32_t child =
      FrameCreate(pass->frame, 0, link ? CHILD_IMAGE : 0, CtlImgProc, nullptr, nullptr);
  if (!child)
    return;
  if (link) {
    FrameSetMouseFlags(child, 17, 0);
    FrameSetUserData(child, state->anchorId);
  } else {
    FrameSetMouseFlags(child, 0, 0xFFFFFFFF);
  }
  // The visible part is given as fractions of the art: a view at 32 with size 64 in art 128 wide
  // gives 0.25 and 0.5.
  CtlImgSetImage(child, material, {viewPos.x / artSize.x, viewPos.y / artSize.y},
                 {viewSize.x / artSize.x, viewSize.y / artSize.y}, artSize);
  FrameSetRect(child, pos, size);
}

// Drawing and measuring place images too, only to leave them their room:
// without it text would be drawn where the image children sit.
void HoldImage(const TextState *, HGrMaterial, const FramePoint &, const FramePoint &,
               const FramePoint &, const FramePoint &, const FramePoint &, void *) {}

// Every pass over the decoded text goes through here, so that layout, drawing and measuring share
// the same defaults, font height and images and agree on where things go.
void RunMarkup(Ml *ml, uint32_t frame, uint32_t style, const FrameRect &area, FrameRect *bounds,
               CtlTextMl::ImageProc image, CtlTextMl::SnippetProc snippet) {
  Pass pass = {ml, frame, style};
  CtlTextMl::Markup(ml->defaults, FrameGetFontHeight(frame), area, bounds, ml->Decoded(),
                    ml->images.Ptr(), ml->images.Count(), image, snippet, &pass);
}

// A colour change needs this too, not just a redraw, because link buttons receive their colours
// when the layout creates them.
void Relayout(uint32_t frame) {
  FrameInvalidateLayout(frame);
  FrameRecalcLayout(frame);
  FrameContentInvalidate(frame);
}

// Replaces both strings. decodedStart is reset before the request goes out, so the reset cannot
// undo an answer, and a draw or measure in between finds no text.
void SetCoded(Ml *ml, uint32_t frame, const char16_t *coded) {
  ml->text.Clear();
  ml->text.Append(coded, StrLen(coded) + 1);
  ml->decodedStart = -1;
  FrameSetCodedText(frame, ml->text.Ptr(), 0);
}

// param points at the colour, so a colour of 0 differs from none given. An equal colour returns
// early, which spares rebuilding the children.
void SetColor(uint32_t frame, uint32_t *field, const void *param) {
  ASSERT_MSG(param, "color");
  if (!param || *(const uint32_t *)param == *field)
    return;
  *field = *(const uint32_t *)param;
  Relayout(frame);
}

void SetValue(uint32_t frame, uint32_t *field, uint32_t value) {
  if (value == *field)
    return;
  *field = value;
  Relayout(frame);
}

// The terminator is added here and counts in out: length 0 gives a Count of 1, a single unit a
// Count of 2.
void CopyOut(TArray<char16_t> *out, const char16_t *text, uint32_t length) {
  out->Clear();
  out->Append(text, length);
  out->Add(0);
}

AnchorParam *LinkParamOf(Ml *ml, uint32_t child) {
  uint32_t index = FrameGetUserData(child);
  return index < ml->linkParams.Count() ? ml->linkParams[index] : nullptr;
}

// With whole set, the texts of the anchor's buttons are joined in child order, one piece per
// wrapped line. Otherwise the first matching button supplies the anchorText from its parameters.
// An unknown anchor leaves an empty string.
void LinkText(Ml *ml, uint32_t frame, const CtlTextMlAnchorQuery *query, char16_t *out,
              bool whole) {
  if (!query || !out || !query->maxChars)
    return;
  out[0] = 0;
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    if (FrameGetCode(child) != CHILD_LINK)
      continue;
    AnchorParam *anchor = LinkParamOf(ml, child);
    if (!anchor || anchor->anchorId != query->anchorId)
      continue;
    if (!whole) {
      StrCopy(out, anchor->anchorText, query->maxChars);
      return;
    }
    // With maxChars 5 and 4 characters written, 4 + 1 < 5 fails and later pieces are left out;
    // with 2 written, the next piece gets room for 3, terminator included.
    uint32_t used = StrLen(out);
    if (used + 1 < query->maxChars)
      CtlTextBtnGetText(child, out + used, query->maxChars - used);
  }
}

// The parent edits first, so that the layout, the decoded notice and the link list all rest on the
// edited text.
void Decoded(Ml *ml, const FrameMsgHdr *hdr, const FrameDecodedText *decoded) {
  uint32_t frame = hdr->frameId;
  // Cutting back to the coded part makes a second answer replace the earlier one instead of piling
  // up behind it.
  ml->text.Trunc(ml->CodedCount());
  ml->decodedStart = (int32_t)ml->text.Count();
  const char16_t *text = decoded->text ? decoded->text : u"";
  ml->text.Append(text, StrLen(text) + 1);
  if (ml->redecode) {
    TArray<char16_t> copy(128);
    copy.Append(ml->Decoded(), StrLen(ml->Decoded()) + 1);
    FrameNotifyParent(frame, CTLML_NOTIFY_EDIT_TEXT, nullptr, &copy);
    ml->text.Trunc((uint32_t)ml->decodedStart);
    // Decoded() is read with StrLen, so the stored text must end in a terminator. If the parent
    // removed it or emptied the copy, one is added, and an emptied copy becomes an empty text.
    if (copy.Count() && copy[copy.Count() - 1] == 0)
      ml->text.Append(copy.Ptr(), copy.Count());
    else {
      ml->text.Append(copy.Ptr(), copy.Count());
      ml->text.Add(0);
    }
  }
  Relayout(frame);
  FrameNotifyParent(frame, CTLML_NOTIFY_DECODED, (void *)(uintptr_t)decoded->key, nullptr);
  // The parent may destroy this control while handling the notice, and ml would go with it, so the
  // frame is tested before ml is used again.
  if (!FrameIsValid(frame) || FrameIsDestroying(frame) ||
      !FrameTestStyles(frame, CTLML_STYLE_REPORT_LINKS))
    return;
  // Frees the texts of the previous list, so a parent must copy what it wants to keep from one.
  ml->ClearAnchors();
  RunMarkup(ml, frame, hdr->style, {0, 0, UNLIMITED, UNLIMITED}, nullptr, nullptr,
            CollectSnippet);
  CtlTextMlLinkList list = {ml->anchors.Count() ? ml->anchors.Ptr() : nullptr,
                            ml->anchors.Count()};
  FrameNotifyParent(frame, CTLML_NOTIFY_LINKS, &list, nullptr);
}

}  // namespace

// Creation is handled apart because it makes the record that the other messages need; a frame
// without one ignores them.
int32_t CtlTextMlProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  if (hdr->msgId == FRAME_MSG_CREATE) {
    auto *ml = CtlRecordCreate<Ml>(hdr);
    if (!ml)
      return 0;
    ml->frameId = frame;
    ml->defaults.anchorId = 0;
    ml->defaults.linkColor = 0xff64beeb;
    ml->defaults.linkTextFlags = 256;
    ml->defaults.linkHoverColor = 0xff78d2ff;
    ml->defaults.textStyle = -1;
    // param points to a slot holding the string pointer, not to the string. Null at either level
    // leaves the control empty until a later message sets its text.
    if (auto *coded = (const char16_t *)(param ? *(void **)param : nullptr))
      SetCoded(ml, frame, coded);
    FrameRegisterMessage(frame, FRAME_MSG_UI_SCALE);
    return 0;
  }
  auto *ml = CtlRecordGet<Ml>(hdr);
  if (!ml)
    return 0;

  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Ml>(hdr, [](Ml *ml) {
        ml->ClearAnchors();
        ml->ClearLinkParams();
        ml->ClearImages();
      });
      break;
    case FRAME_MSG_UI_SCALE: {
      // decodedStart is 0 only when decoded text arrived in an empty array, with no coded part in
      // front, so there is nothing to decode again.
      if (!ml->text.Count() || ml->decodedStart == 0)
        break;
      if (ml->decodedStart > 0)
        ml->text.Trunc((uint32_t)ml->decodedStart);
      ml->decodedStart = -1;
      auto *rec = (const FrameUiScaleRec *)param;
      FrameSetCodedText(frame, ml->text.Ptr(), rec ? rec->flag : 0);
      break;
    }
    case FRAME_MSG_DECODED_TEXT:
      Decoded(ml, hdr, (const FrameDecodedText *)param);
      break;
    case FRAME_MSG_TEXT_STYLE:
      FrameContentInvalidate(frame);
      FrameRecalcLayout(frame);
      break;
    case FRAME_MSG_LAYOUT: {
      auto *rec = (const FrameLayoutRec *)param;
      // Children go before the link parameters, because the buttons refer to those by index.
      FrameDestroyChildren(frame);
      ml->ClearLinkParams();
      if (ml->Decoded())
        RunMarkup(ml, frame, hdr->style, {0, 0, rec->clientWidth, rec->clientHeight}, nullptr,
                  ChildImage, ChildSnippet);
      break;
    }
    case FRAME_MSG_DRAW: {
      auto *rec = (const FrameDrawRec *)param;
      if (ml->Decoded() && (rec->dirtyLayers & TEXT_LAYER_BIT))
        RunMarkup(ml, frame, hdr->style, {0, 0, rec->clientSize[0], rec->clientSize[1]}, nullptr,
                  HoldImage, DrawSnippet);
      break;
    }
    case FRAME_MSG_MEASURE: {
      auto *rec = (const FrameMeasureRec *)param;
      if (!rec->desired)
        break;
      *rec->desired = {0, 0};
      if (!ml->Decoded())
        break;
      FrameRect bounds = {0, 0, 0, 0};
      // Room of 0 or less stands for no limit; a real width makes the text wrap and the height
      // grow.
      RunMarkup(ml, frame, hdr->style,
                {0, 0, rec->availWidth > 0 ? rec->availWidth : UNLIMITED,
                 rec->availHeight > 0 ? rec->availHeight : UNLIMITED},
                &bounds, HoldImage, MeasureSnippet);
      ASSERT_MSG(bounds.x0 <= bounds.x1 && bounds.y0 <= bounds.y1, "MathRectIsValid(rect)");
      *rec->desired = {bounds.x1 - bounds.x0, bounds.y1 - bounds.y0};
      break;
    }
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      // Both kinds of child end in the same notification with the anchor id. Buttons report a full
      // click, images already the mouse press.
      if (rec->childCode == CHILD_LINK && rec->notifyId == CTL_TEXTBTN_NOTIFY_CLICK) {
        AnchorParam *anchor = LinkParamOf(ml, rec->childId);
        if (anchor)
          FrameNotifyParent(frame, CTLML_NOTIFY_LINK, (void *)(uintptr_t)anchor->anchorId,
                            rec->b);
      } else if (rec->childCode == CHILD_IMAGE && rec->notifyId == CTLIMG_NOTIFY_MOUSE_DOWN) {
        FrameNotifyParent(frame, CTLML_NOTIFY_LINK,
                          (void *)(uintptr_t)FrameGetUserData(rec->childId), rec->b);
      }
      break;
    }
    case CTLML_MSG_REFRESH_TEXT:
      // Does nothing unless the parent edits texts. While an answer is awaited Decoded() is null,
      // so repeated refreshes send one request.
      if (ml->redecode && ml->Decoded()) {
        ml->text.Trunc((uint32_t)ml->decodedStart);
        ml->decodedStart = -1;
        FrameSetCodedText(frame, ml->text.Ptr(), 0);
      }
      break;
    case CTLML_MSG_GET_LINK_TEXT:
      LinkText(ml, frame, (const CtlTextMlAnchorQuery *)param, (char16_t *)extra, true);
      break;
    case CTLML_MSG_GET_LINK_PARAM:
      LinkText(ml, frame, (const CtlTextMlAnchorQuery *)param, (char16_t *)extra, false);
      break;
    case CTLML_MSG_GET_TEXT: {
      ASSERT_MSG(extra, "decodedText");
      if (!extra)
        break;
      const char16_t *decoded = ml->Decoded();
      CopyOut((TArray<char16_t> *)extra, decoded ? decoded : u"", decoded ? StrLen(decoded) : 0);
      break;
    }
    case CTLML_MSG_GET_CODED_TEXT: {
      ASSERT_MSG(extra, "codedText");
      if (!extra)
        break;
      uint32_t length = ml->CodedCount() ? ml->CodedCount() - 1 : 0;
      CopyOut((TArray<char16_t> *)extra, ml->text.Ptr(), length);
      break;
    }
    case CTLML_MSG_SET_LINK_COLOR:
      SetColor(frame, &ml->defaults.linkColor, param);
      break;
    case CTLML_MSG_SET_LINK_FLAGS:
      SetValue(frame, &ml->defaults.linkTextFlags, (uint32_t)(uintptr_t)param);
      break;
    case CTLML_MSG_SET_ALT_COLOR:
      SetColor(frame, &ml->defaults.linkHoverColor, param);
      break;
    case CTLML_MSG_SET_COLOR:
      SetColor(frame, &ml->defaults.textColor, param);
      break;
    case CTLML_MSG_SET_REDECODE:
      // Just stored: it takes effect at the next decoded text, and a refresh is needed to run the
      // present one past the parent.
      ml->redecode = (uint32_t)(uintptr_t)param;
      break;
    case CTLML_MSG_SET_FORMAT:
      SetValue(frame, &ml->defaults.textFlags, (uint32_t)(uintptr_t)param);
      break;
    case CTLML_MSG_SET_CODED_TEXT:
      ASSERT_MSG(param, "codedText");
      if (param)
        SetCoded(ml, frame, (const char16_t *)param);
      break;
    case CTLML_MSG_SET_CODED_TEXT_IMAGES: {
      auto *msg = (const CtlTextMlImagesMsg *)param;
      ASSERT_MSG(msg, "msg");
      if (!msg)
        break;
      ASSERT_MSG(!(msg->imageCount && !msg->imageFilenames),
                 "!(msg.imageCount && !msg.imageFilenames)");
      ASSERT_MSG(msg->codedText, "msg.codedText");
      // The images are replaced before the text is set, so that they are in place when its decoded
      // form is laid out.
      ml->ClearImages();
      // A null filename still adds an entry, or the images after it would move down one index.
      for (uint32_t i = 0; msg->imageFilenames && i < msg->imageCount; ++i) {
        ASSERT_MSG(msg->imageFilenames[i], "filename");
        ml->images.Add(msg->imageFilenames[i]
                           ? CtlTextMl::LoadImageMaterial(msg->imageFilenames[i])
                           : nullptr);
      }
      if (msg->codedText)
        SetCoded(ml, frame, msg->codedText);
      break;
    }
    default:
      break;
  }
  return 0;
}

// ---- Wrappers --------------------------------------------------------------------

void CtlTextMlRefreshText(uint32_t frameId) {
  FrameSendMessage(frameId, CTLML_MSG_REFRESH_TEXT, nullptr, nullptr);
}

void CtlTextMlGetText(uint32_t frameId, TArray<char16_t> *decodedText) {
  ASSERT_MSG(decodedText, "decodedText");
  FrameSendMessage(frameId, CTLML_MSG_GET_TEXT, nullptr, decodedText);
}

// The address of the argument is sent, so it must be read before the call returns, as SetColor
// does.
void CtlTextMlSetAltColor(uint32_t frameId, uint32_t color) {
  FrameSendMessage(frameId, CTLML_MSG_SET_ALT_COLOR, &color, nullptr);
}

void CtlTextMlSetColor(uint32_t frameId, uint32_t color) {
  FrameSendMessage(frameId, CTLML_MSG_SET_COLOR, &color, nullptr);
}

void CtlTextMlSetRedecode(uint32_t frameId, bool redecode) {
  FrameSendMessage(frameId, CTLML_MSG_SET_REDECODE, (void *)(uintptr_t)redecode, nullptr);
}

void CtlTextMlSetFormat(uint32_t frameId, uint32_t textFlags) {
  FrameSendMessage(frameId, CTLML_MSG_SET_FORMAT, (void *)(uintptr_t)textFlags, nullptr);
}

// SetCoded copies the string, so the caller may release it after the call.
void CtlTextMlSetCodedText(uint32_t frameId, const char16_t *codedText) {
  ASSERT_MSG(codedText, "codedText");
  FrameSendMessage(frameId, CTLML_MSG_SET_CODED_TEXT, (void *)codedText, nullptr);
}

// The concise-skill-text offer.
#include "yv/ui/account/actdlgconciseskilltextoffer.h"

#include "engine/controls/ctl.h"
#include "engine/controls/ctlbtn.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/const/constskill.h"
#include "yv/ui/account/actsvc.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/uigame.h"

namespace {

// Offers a choice between concise and full skill descriptions, showing an example of each for one
// fixed skill. Create builds two buttons and three texts, with the example descriptions coming
// from a replaceable callback. OnMeasure and OnLayout size and stack them and must agree on the
// gaps. A click leads to Answer, which stores the preference, clears the pending flag, notifies
// the parent and then destroys the dialog if it still exists.
enum : uint32_t {
  TEXT_CONCISE = 81865,
  TEXT_FULL = 81866,
  TEXT_EXPLAIN = 81867,
  TEXT_CONCISE_EXAMPLE = 81868,
  TEXT_FULL_EXAMPLE = 81869,
  STYLE_BUTTON = 0x20300,
  STYLE_TEXT = 768,
  STYLE_DEFAULTS = 0x30,
};
constexpr float MIN_WIDTH = 400;

const char16_t *NoSkillText(uint32_t, bool) {
  return nullptr;
}
// Never null: the setter replaces null with NoSkillText, so Example can call it without a test.
ActSkillTextProc s_skillText = NoSkillText;

uint32_t Child(uint32_t frame, int32_t code) {
  return FrameGetChild(frame, code);
}

// Builds an example from the skill's name and the description supplied by the callback. If the
// skill is not found, text id 0 stands in for the name.
const char16_t *Example(uint32_t textId, bool concise) {
  const ConstSkill *skill = ConstSkillGet(CONCISE_OFFER_SKILL);
  const char16_t *name = TextEncodeId(skill ? skill->name : 0);
  const char16_t *description = s_skillText(CONCISE_OFFER_SKILL, concise);
  // Without a description only the name is passed; the closing 0 ends the argument list in both
  // calls.
  if (!description)
    return TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, name, 0);
  return TextEncodeIdArgs(textId, TEXT_PARAM_CODED_FIRST, name, TEXT_PARAM_CODED_FIRST + 1,
                          description, 0);
}

void Create(uint32_t dlg) {
  uint32_t concise = FrameCreate(dlg, STYLE_BUTTON, CONCISE_OFFER_CHILD_CONCISE, UiCtlBtnProc,
                                 nullptr, nullptr);
  CtlBtnSetCodedText(concise, TextEncodeId(TEXT_CONCISE));
  uint32_t full =
      FrameCreate(dlg, STYLE_BUTTON, CONCISE_OFFER_CHILD_FULL, UiCtlBtnProc, nullptr, nullptr);
  CtlBtnSetCodedText(full, TextEncodeId(TEXT_FULL));
  const struct {
    int32_t code;
    const char16_t *coded;
  } TEXTS[] = {
      {CONCISE_OFFER_CHILD_EXPLAIN, TextEncodeId(TEXT_EXPLAIN)},
      {CONCISE_OFFER_CHILD_CONCISE_EXAMPLE, Example(TEXT_CONCISE_EXAMPLE, true)},
      {CONCISE_OFFER_CHILD_FULL_EXAMPLE, Example(TEXT_FULL_EXAMPLE, false)},
  };
  for (const auto &t : TEXTS) {
    uint32_t text = FrameCreate(dlg, STYLE_TEXT, t.code, CtlTextMlProc, nullptr, nullptr);
    CtlTextMlSetCodedText(text, t.coded);
  }
}

FramePoint Measure(uint32_t frame, float width) {
  FramePoint size = {};
  if (frame)
    FrameMeasure(&size, frame, {width, 0});
  return size;
}

float ContentWidth(uint32_t dlg) {
  // Starts from the minimum, so only a button wider than 400 widens the column in which OnMeasure
  // wraps the texts.
  float w = MIN_WIDTH;
  for (int32_t code : {CONCISE_OFFER_CHILD_CONCISE, CONCISE_OFFER_CHILD_FULL}) {
    FramePoint size = Measure(Child(dlg, code), 0);
    if (size.x > w)
      w = size.x;
  }
  return w;
}

void OnMeasure(uint32_t dlg, const FrameMeasureRec *rec) {
  // Six font heights are the sum of the gaps in OnLayout: 2 + 1 + 2 + 1. A change to either has to
  // be matched in the other.
  float width = ContentWidth(dlg), height = 6 * FrameGetFontHeight(dlg), widest = 0;
  // Relies on the child codes being consecutive, with both buttons ahead of the texts. Buttons are
  // measured at width 0 and texts at the column width; the reported width is the widest child
  // found.
  for (int32_t code = CONCISE_OFFER_CHILD_CONCISE; code <= CONCISE_OFFER_CHILD_FULL_EXAMPLE;
       ++code) {
    bool button = code <= CONCISE_OFFER_CHILD_FULL;
    FramePoint size = Measure(Child(dlg, code), button ? 0 : width);
    if (size.x > widest)
      widest = size.x;
    height += size.y;
  }
  *rec->desired = {widest, height};
}

// From the top: the explanation; 2F below it the full example and F below
// that its button; 2F further the concise example and F below its button.
void OnLayout(uint32_t dlg, const FrameLayoutRec *layout) {
  float w = layout->clientWidth, font = FrameGetFontHeight(dlg);
  float top = layout->clientHeight;
  const struct {
    int32_t code;
    float gapBefore;
  } ORDER[] = {{CONCISE_OFFER_CHILD_EXPLAIN, 0},
               {CONCISE_OFFER_CHILD_FULL_EXAMPLE, 2 * font},
               {CONCISE_OFFER_CHILD_FULL, font},
               {CONCISE_OFFER_CHILD_CONCISE_EXAMPLE, 2 * font},
               {CONCISE_OFFER_CHILD_CONCISE, font}};
  for (const auto &o : ORDER) {
    uint32_t child = Child(dlg, o.code);
    if (!child)
      continue;
    // Same test as in OnMeasure, so each child is measured here the way it was there. Texts take
    // the full width, buttons only their own.
    bool button = o.code <= CONCISE_OFFER_CHILD_FULL;
    FramePoint size = Measure(child, button ? 0 : w);
    // Top becomes the child's lower edge, as y counts upwards. A missing child was skipped above
    // together with its gap.
    top -= o.gapBefore + size.y;
    float width = button ? size.x : w;
    // Centres a button: one 120 wide in a client width of 400 starts at 140.
    FrameSetRect(child, {button ? (w - width) / 2 : 0, top}, {width, size.y});
  }
}

// Both preferences are written before the parent is told, so a handler that reads them sees the
// answer. Clearing the pending flag is common to both choices.
void Answer(uint32_t dlg, bool concise) {
  const ActServices &svc = ActSvc();
  svc.prefSetFlag(CONCISE_OFFER_PREF_FLAG_CONCISE, concise ? 1 : 0);
  svc.prefSetFlag(CONCISE_OFFER_PREF_FLAG_PENDING, 0);
  FrameNotifyParent(dlg, concise ? CONCISE_OFFER_NOTIFY_CONCISE : CONCISE_OFFER_NOTIFY_FULL,
                    nullptr, nullptr);
  // The parent may have destroyed the dialog while handling the notification, so the frame is
  // checked before it is destroyed here.
  if (FrameIsValid(dlg) && !FrameIsDestroying(dlg))
    FrameDestroy(dlg);
}

// The shell opens the offer with this procedure.
const bool s_offerInstalled = (UiGameSetSkillTextOfferProc(ActDlgConciseSkillTextOfferProc), true);

}  // namespace

// Returns the procedure that was active, so a caller can put it back later. Passing null restores
// the default, which supplies no description.
ActSkillTextProc ActOfferSetSkillTextProc(ActSkillTextProc proc) {
  ActSkillTextProc previous = s_skillText;
  s_skillText = proc ? proc : NoSkillText;
  return previous;
}

int32_t ActDlgConciseSkillTextOfferProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t dlg = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      // The default style bits are added before the query is passed on; a query without a style
      // pointer is forwarded unchanged.
      if (query->style)
        *query->style |= STYLE_DEFAULTS;
      return CtlClassQuery(hdr, param, extra, CtlDefDlgProc);
    }
    case FRAME_MSG_CREATE:
      Create(dlg);
      break;
    case FRAME_MSG_CREATED:
      FrameAddClass(dlg, UiCtlDlgProc, 0);
      break;
    case FRAME_MSG_MEASURE:
      if (param) {
        OnMeasure(dlg, (const FrameMeasureRec *)param);
        // Returning here keeps the default procedure from handling the measure after the size has
        // been filled in.
        return 1;
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        OnLayout(dlg, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *rec = (const FrameNotifyRec *)param;
      if (rec->notifyId != CTL_BTN_NOTIFY_CLICK)
        break;
      if (rec->childCode == CONCISE_OFFER_CHILD_CONCISE)
        Answer(dlg, true);
      else if (rec->childCode == CONCISE_OFFER_CHILD_FULL)
        Answer(dlg, false);
      // Answer may have destroyed the dialog, so a click ends here instead of going on to the
      // default procedure with that frame. Other notifications do go on to it.
      return 1;
    }
  }
  return FrameDefProc(hdr, param, extra);
}

// The name creator and its rule rows.
#include "yv/ui/controls/uinamecreator.h"

#include <algorithm>
#include <vector>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctldrop.h"
#include "engine/controls/ctledit.h"
#include "engine/controls/ctlimglist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frkey.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "net/gamelib/gmname.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/controls/uictl_internal.h"
#include "yv/ui/uiapi_internal.h"

namespace {

constexpr uint32_t CHILD_STYLE = 0x300;
constexpr uint32_t EDIT_STYLE_TAG = 0x922300;
constexpr uint32_t EDIT_STYLE_NAME = 0x92E300;
// Validate reads at most 32 characters of the name into a buffer of this size, while the edit may
// hold more. Code that needs the real length must ask the edit.
constexpr uint32_t NAME_CHARS = 33;  // 32 and the terminator
constexpr float EDIT_WIDTH = 250;
// Stands in the number slot of rule texts that carry no length, so RowSetText can pass a number
// argument for every text.
constexpr uint32_t NO_NUMBER = 0xFFFFFFFFu;

enum : uint32_t {
  TEXT_NONE = 1,
  TEXT_MODE_NONE = 3,
  TEXT_EMPTY = 100298,
  TEXT_MODES_LABEL = 1165,
  TEXT_LETTERS_LEFT = 1171,
  TEXT_NO_LETTERS_LEFT = 1172,
  TEXT_TOO_LONG = 1173,
};

// The rule checks in table order, with the rule flags that select them.
struct RuleEntry {
  uint32_t flags;
  uint32_t check;
};
// The order here is the order of the rows on screen: 0, 1, 3, 4, 5, 2. The last entry carries two
// flags, so the ban on foreign characters and the ban on digits share the one row of check 2.
const RuleEntry RULE_TABLE[] = {
    {NAME_RULE_FLAG_MAXIMUM_CHARS, 0},
    {NAME_RULE_FLAG_MINIMUM_CHARS, 1},
    {NAME_RULE_FLAG_NATIVE_REQUIRED, 3},
    {NAME_RULE_FLAG_TWO_WORDS, 4},
    {NAME_RULE_FLAG_NO_SPACES, 5},
    {NAME_RULE_FLAG_NO_FOREIGN_CHARS | NAME_RULE_FLAG_NO_DIGITS, 2},
};

// Walks the table entries a rule mask selects, in table order.
template <class Visit>
void ForEachRule(uint32_t mask, Visit visit) {
  // Each pass scans the table from the top, visits the first entry that shares a bit with the
  // mask, and then removes that entry's bits. An entry is therefore visited at most once, and the
  // mask shrinks until it is empty.
  while (mask) {
    const RuleEntry *entry = nullptr;
    for (const RuleEntry &e : RULE_TABLE)
      if (e.flags & mask) {
        entry = &e;
        break;
      }
    ASSERT_MSG(entry, "consumedNameRuleFlags");
    // A bit that no entry covers would stay in the mask for good, so leaving here is what keeps
    // the loop from running forever.
    if (!entry)
      return;
    ASSERT_MSG(entry->check < RULE_CHECKS, "rulesCheck < RULE_CHECKS");
    visit(*entry);
    // Clears all flags of the entry, not just the one that matched. A mask of 119 has six bits but
    // gives five rows, because the last entry uses up two of them at once.
    mask &= ~entry->flags;
  }
}

// Character and guild names share one rule query and tags have their own. BuildRules and Validate
// both take their mask from here, which keeps the rows shown and the rows updated the same set.
uint32_t RuleMask(uint32_t creatorType, uint32_t mode) {
  return creatorType == NAME_CREATOR_GUILD_TAG ? GmNameGetTagRules(mode) : GmNameGetRules(mode);
}

// The default case serves guild tags. Limits depend on both type and mode: in mode 4 a character
// name takes 3 to 19 characters, while a guild name may have 31.
void Lengths(uint32_t creatorType, uint32_t mode, uint32_t *cchMin, uint32_t *cchMax) {
  switch (creatorType) {
    case NAME_CREATOR_CHARACTER: GmNameGetLengthsA(mode, cchMin, cchMax); break;
    case NAME_CREATOR_GUILD: GmNameGetLengthsB(mode, cchMin, cchMax); break;
    default: GmNameGetLengthsC(mode, cchMin, cchMax); break;
  }
}

// Both marks and name must have room for NAME_CHARS characters, since that size is what the
// checkers are told. On return marks describes the characters examined, failed holds the flags of
// the broken rules and vacant the count shown as letters left.
void Check(uint32_t creatorType, char16_t *marks, const char16_t *name, uint32_t mode,
           uint32_t *failed, uint32_t *vacant) {
  switch (creatorType) {
    case NAME_CREATOR_CHARACTER: GmNameValidateA(marks, name, NAME_CHARS, mode, failed, vacant); break;
    case NAME_CREATOR_GUILD: GmNameValidateB(marks, name, NAME_CHARS, mode, failed, vacant); break;
    default: GmNameValidateC(marks, name, NAME_CHARS, mode, failed, vacant); break;
  }
}

uint32_t ModeTextId(uint32_t mode) {
  switch (mode) {
    case NAME_MODE_CHS: return 1166;
    case NAME_MODE_CHT: return 1167;
    case NAME_MODE_ENGLISH: return 1168;
    case NAME_MODE_JPN: return 1169;
    case NAME_MODE_KOR: return 1170;
    default:
      ASSERT_MSG(false, "TEXTSTRS != nameModeTextStr");
      return TEXT_EMPTY;
  }
}

// ---- Rule row -------------------------------------------------------------------

struct NameRule {
  uint32_t frameId;
  uint32_t creatorType;
  // Fixed at creation. It selects the row's text and, added to NAME_CREATOR_CHILD_RULES, gives the
  // row's child code in the creator.
  uint32_t rulesCheck;
  uint32_t passed;
  // NAME_MODES until the creator sends the first mode; the row shows a placeholder text while it
  // has that value.
  uint32_t nameMode;
};

// One list shared by all rows. It is made at class init and closed at class shutdown, so the rows
// borrow it and must not close it.
HFrameImageList sm_imageList;

enum : int32_t { ROW_CHILD_IMAGE = 0, ROW_CHILD_TEXT = 1 };
enum : int32_t { ROW_IMAGE_PASSED = 1, ROW_IMAGE_FAILED = 3 };

// Works from the record alone, so a caller changes nameMode or passed first and calls this
// afterwards.
void RowSetText(const NameRule *row) {
  UiNameRuleText t = UiNameRuleGetText(row->rulesCheck, row->creatorType, row->nameMode,
                                       row->passed != 0);
  if (uint32_t text = FrameGetChild(row->frameId, ROW_CHILD_TEXT))
    CtlTextSetCodedText(text, TextEncodeIdArgs(t.textId, TEXT_PARAM_NUM_FIRST, t.number, 0));
}

void RowSetImage(const NameRule *row) {
  if (uint32_t image = FrameGetChild(row->frameId, ROW_CHILD_IMAGE))
    CtlImageListSetIndex(image, row->passed ? ROW_IMAGE_PASSED : ROW_IMAGE_FAILED);
}

// The image against the left edge, the text to its right, each at its
// measured size and centred vertically; place false only measures.
FramePoint RowColumn(uint32_t frame, float availWidth, float availHeight, bool place) {
  uint32_t image = FrameGetChild(frame, ROW_CHILD_IMAGE);
  uint32_t text = FrameGetChild(frame, ROW_CHILD_TEXT);
  FramePoint imageSize = {}, textSize = {};
  if (image)
    FrameMeasure(&imageSize, image, {availWidth, availHeight});
  // The text is measured in what the image leaves over: with 100 available and an image 32 wide it
  // gets 68. The clamp keeps a frame narrower than the image from asking for a negative width.
  if (text)
    FrameMeasure(&textSize, text, {std::max(availWidth - imageSize.x, 0.0f), availHeight});
  float height = std::max(imageSize.y, textSize.y);
  if (place) {
    // Half of the spare height goes below the image: an image 32 high in a row of 40 starts at 4.
    if (image)
      FrameSetRect(image, {0, (availHeight - imageSize.y) / 2}, imageSize);
    if (text)
      FrameSetRect(text, {imageSize.x, (availHeight - textSize.y) / 2}, textSize);
  }
  return {imageSize.x + textSize.x, height};
}

// ---- Name creator -------------------------------------------------------------------

struct NameCreator {
  uint32_t frameId;
  uint32_t creatorType;
  // The result of the last Validate. NAME_CREATOR_MSG_IS_VALID answers from this field without
  // checking again, so whatever changes the name or the mode has to be followed by Validate.
  uint32_t nameValid;
};

uint32_t Child(const NameCreator *c, int32_t code) {
  return FrameGetChild(c->frameId, code);
}

// Reads the mode from the data of the selected item, not from its index. With modes 4 and 2 in the
// list, index 1 means mode 2. A missing list or an empty selection yields NAME_MODES and trips the
// assertion.
uint32_t SelectedMode(const NameCreator *c) {
  uint32_t list = Child(c, NAME_CREATOR_CHILD_MODES);
  int32_t selection = list ? CtlDropListGetSelection(list) : -1;
  uint32_t mode = selection >= 0 ? CtlDropListGetItemData(list, (uint32_t)selection) : NAME_MODES;
  ASSERT_MSG(mode < NAME_MODES, "nameMode < NAME_MODES");
  return mode;
}

// Rows are kept across mode switches: all are hidden first, then those the new mask selects are
// shown again or created on first use. It has to run before Validate, which expects a row for each
// rule of the current mode.
void BuildRules(const NameCreator *c) {
  for (int32_t code = NAME_CREATOR_CHILD_RULES; code < CHILD_RULES_CHECK_TERM; ++code)
    if (uint32_t row = Child(c, code))
      FrameShow(row, false);
  uint32_t mode = SelectedMode(c);
  ForEachRule(RuleMask(c->creatorType, mode), [&](const RuleEntry &e) {
    // Check 4, for example, lives at child code 5 + 4 = 9.
    int32_t code = NAME_CREATOR_CHILD_RULES + (int32_t)e.check;
    uint32_t row = Child(c, code);
    if (row) {
      FrameShow(row, true);
      // Moves a reused row behind the others, so that child order ends up as table order, which
      // Column follows. Going from rows 0, 1, 3, 2 to a mode that adds check 4, the new row is
      // created before row 2 is moved, which gives 0, 1, 4, 2; without the move row 4 would come
      // after 2.
      FrameReorder(row, 1, 0);
    } else {
      UiNameRuleCreate create = {e.check, c->creatorType};
      row = FrameCreate(c->frameId, CHILD_STYLE, code, UiNameRuleProc, &create, nullptr);
    }
    // Sent to new rows as well, because a row starts without a mode and its create argument does
    // not carry one.
    FrameSendMessage(row, NAME_RULE_MSG_SET_MODE, (void *)(uintptr_t)mode, nullptr);
  });
  FrameInvalidateLayout(c->frameId);
  FrameRecalcLayout(c->frameId);
}

void SetModeHint(const NameCreator *c) {
  uint32_t hint = Child(c, NAME_CREATOR_CHILD_MODE_HINT);
  if (!hint)
    return;
  // Taken before the FrameShow below, since the comparison at the end needs the earlier state.
  bool wasShown = FrameIsShown(hint);
  uint32_t textId = TEXT_NONE;
  // TEXT_NONE doubles as the sign for no hint. Tags keep it whatever their mode, and so does
  // NAME_MODE_CHS.
  if (c->creatorType != NAME_CREATOR_GUILD_TAG) {
    switch (SelectedMode(c)) {
      case NAME_MODE_CHS: textId = TEXT_NONE; break;
      case NAME_MODE_CHT: textId = 1175; break;
      case NAME_MODE_ENGLISH: textId = 1176; break;
      case NAME_MODE_JPN: textId = 1177; break;
      case NAME_MODE_KOR: textId = 1178; break;
      DEFAULT_FATAL(nameMode);
    }
  }
  if (textId != TEXT_NONE)
    CtlTextSetCodedText(hint, TextEncodeId(textId));
  FrameShow(hint, textId != TEXT_NONE);
  // The hint takes space in the column only while it is shown, so the layout is redone when it
  // appears or disappears.
  if (wasShown != (textId != TEXT_NONE)) {
    FrameInvalidateLayout(c->frameId);
    FrameRecalcLayout(c->frameId);
  }
}

// Runs the checker on the edit's text and spreads the result: character marks to the edit, the
// summary line, a pass or fail to each row, and nameValid for later queries. It reads the mode
// from the list and the rows from the children, so both must already be up to date.
bool Validate(NameCreator *c) {
  uint32_t mode = SelectedMode(c);
  uint32_t edit = Child(c, NAME_CREATOR_CHILD_EDIT);
  // Zero filled, so a missing edit is checked as an empty name and marks is a terminated string
  // from the start.
  char16_t name[NAME_CHARS] = {};
  char16_t marks[NAME_CHARS] = {};
  if (edit)
    CtlEditGetText(edit, NAME_CHARS, name);
  uint32_t failed = 0, vacant = 0;
  Check(c->creatorType, marks, name, mode, &failed, &vacant);

  // The characters the checker rejected, and every one it did not reach.
  uint32_t count = edit ? CtlEditGetTextLength(edit) : 0;
  // For a text of 43 characters the marks can cover no more than 32, while count is the full 43.
  // The difference is what the first half of the test below catches.
  uint32_t markLength = StrLen(marks);
  std::vector<uint32_t> words(count);
  // One word for each character, 1 for a marked one. In "Go2d Name" under mode 2 only index 2 gets
  // a 1; in a text of 43 characters everything from index 32 on gets a 1 as well.
  for (uint32_t i = 0; i < count; ++i)
    words[i] = i >= markLength || marks[i] == u'#';
  if (edit) {
    CtlEditCharAttributes attributes = {count, words.data()};
    FrameSendMessage(edit, CTL_EDIT_MSG_SET_CHAR_ATTRIBUTES, &attributes, nullptr);
  }

  if (uint32_t summary = Child(c, NAME_CREATOR_CHILD_SUMMARY)) {
    // The length failure is tested first so that it wins over any letter count. Otherwise vacant
    // decides: a name of 9 characters with a maximum of 19 shows 10 letters left.
    if (failed & NAME_RULE_FLAG_MAXIMUM_CHARS)
      CtlTextMlSetCodedText(summary, TextEncodeId(TEXT_TOO_LONG));
    else if (vacant)
      CtlTextMlSetCodedText(summary,
                            TextEncodeIdArgs(TEXT_LETTERS_LEFT, TEXT_PARAM_NUM_FIRST, vacant, 0));
    else
      CtlTextMlSetCodedText(summary, TextEncodeId(TEXT_NO_LETTERS_LEFT));
  }

  ForEachRule(RuleMask(c->creatorType, mode), [&](const RuleEntry &e) {
    uint32_t row = Child(c, NAME_CREATOR_CHILD_RULES + (int32_t)e.check);
    ASSERT_MSG(row, "childFrameId");
    // A row passes only if none of its flags failed, so check 2 shows a cross for a digit as well
    // as for a foreign character.
    uint32_t passed = (e.flags & failed) == 0;
    FrameSendMessage(row, NAME_RULE_MSG_SET_PASSED, (void *)(uintptr_t)passed, nullptr);
  });
  // Rests on the whole failed mask rather than on the rows, so a failed flag makes the name
  // invalid even if no row stands for it.
  c->nameValid = failed == 0;
  return c->nameValid != 0;
}

// Order matters here: the children come first, then the list is filled and given a selection,
// because BuildRules and SetModeHint read the mode from it. Validate comes last since it needs the
// rows.
void Create(NameCreator *c, uint32_t frame, uint32_t creatorType) {
  c->frameId = frame;
  c->creatorType = creatorType;
  uint32_t list = FrameCreate(frame, CHILD_STYLE, NAME_CREATOR_CHILD_MODES, UiCtlDropListProc,
                              nullptr, nullptr);
  FrameCreate(frame, creatorType == NAME_CREATOR_GUILD_TAG ? EDIT_STYLE_TAG : EDIT_STYLE_NAME,
              NAME_CREATOR_CHILD_EDIT, UiCtlEditProc, nullptr, nullptr);
  FrameCreate(frame, CHILD_STYLE, NAME_CREATOR_CHILD_MODE_HINT, CtlTextProc, nullptr, nullptr);
  uint32_t label = FrameCreate(frame, CHILD_STYLE, NAME_CREATOR_CHILD_MODES_LABEL, CtlTextProc,
                               (void *)TextEncodeId(TEXT_MODES_LABEL), nullptr);
  FrameCreate(frame, CHILD_STYLE, NAME_CREATOR_CHILD_SUMMARY, CtlTextMlProc, nullptr, nullptr);

  uint32_t territory = UiSvc().gcGetAccountTerritory();
  uint32_t modeCount = 0;
  const uint32_t *modes = creatorType == NAME_CREATOR_GUILD_TAG
                              ? GmNameGetNativeModes(territory, &modeCount)
                              : GmNameGetModes(territory, &modeCount);
  ASSERT_MSG(modes, "nameModes");
  ASSERT_MSG(modeCount, "nameModeCount");
  // The mode travels as the item data, which is what SelectedMode reads back.
  for (uint32_t i = 0; i < modeCount; ++i)
    CtlDropListAddItem(list, TextEncodeId(ModeTextId(modes[i])), modes[i]);
  CtlDropListSetSelection(list, 0);
  // With a single mode there is nothing to choose, but the list is only hidden and not destroyed,
  // because SelectedMode still takes the mode from it.
  if (modeCount == 1) {
    FrameShow(list, false);
    FrameShow(label, false);
  }
  BuildRules(c);
  SetModeHint(c);
  Validate(c);
}

// The column from the top edge down; place false only measures. Answers
// the size it occupies.
FramePoint Column(uint32_t frame, float width, float height, bool place) {
  // Layout and measuring run through the same steps, so the reported size matches what is later
  // placed. Gaps are fractions of the font height and scale with it.
  const float h = FrameGetFontHeight(frame);
  float used = 0, widest = 0;
  auto put = [&](int32_t code, bool fixedWidth) {
    uint32_t child = FrameGetChild(frame, code);
    if (!child)
      return;
    FramePoint size = {};
    FrameMeasure(&size, child, {width, height});
    if (fixedWidth)
      size.x = EDIT_WIDTH;
    // Added before placing because y grows upwards and a rectangle starts at its lower edge. In a
    // column 500 high a first child of 20 lands at y = 480. A missing child returns earlier and
    // takes no space.
    used += size.y;
    widest = std::max(widest, size.x);
    if (place)
      FrameSetRect(child, {0, height - used}, size);
  };
  uint32_t label = FrameGetChild(frame, NAME_CREATOR_CHILD_MODES_LABEL);
  // The label answers for the list too, as Create hides both together.
  if (label && FrameIsShown(label)) {
    put(NAME_CREATOR_CHILD_MODES_LABEL, false);
    put(NAME_CREATOR_CHILD_MODES, false);
    used += h / 4;
  }
  put(NAME_CREATOR_CHILD_EDIT, true);
  used += h / 2;
  put(NAME_CREATOR_CHILD_SUMMARY, false);
  uint32_t hint = FrameGetChild(frame, NAME_CREATOR_CHILD_MODE_HINT);
  if (hint && FrameIsShown(hint)) {
    used += h;
    put(NAME_CREATOR_CHILD_MODE_HINT, false);
  }
  // Rows are placed in child order, which BuildRules has arranged, and not in order of their
  // codes. Hidden rows are passed over along with their gap.
  for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
       child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child)) {
    int32_t code = FrameGetCode(child);
    if (code < NAME_CREATOR_CHILD_RULES || code >= CHILD_RULES_CHECK_TERM || !FrameIsShown(child))
      continue;
    used += h / 2;
    put(code, false);
  }
  return {widest, used};
}

}  // namespace

// Texts come in pairs, the failing one first and the passing one at the next id. Check 0 for a
// character name in mode 4 gives 1179 with the number 19 when failed and 1180 with 19 when passed.
UiNameRuleText UiNameRuleGetText(uint32_t rulesCheck, uint32_t creatorType, uint32_t nameMode,
                                 bool passed) {
  // A new row sets its text before it knows its mode, so this case must come before the switches,
  // which accept real modes only. The passed flag has no effect on it.
  if (nameMode == NAME_MODES)
    return {TEXT_MODE_NONE, NO_NUMBER};
  uint32_t cchMin = 0, cchMax = 0;
  UiNameRuleText t = {0, NO_NUMBER};
  switch (rulesCheck) {
    case 0:
      Lengths(creatorType, nameMode, &cchMin, &cchMax);
      t = {1179, cchMax};
      break;
    case 1:
      Lengths(creatorType, nameMode, &cchMin, &cchMax);
      t = {1181, cchMin};
      break;
    case 2:
      switch (nameMode) {
        case NAME_MODE_CHS: t.textId = 1193; break;
        case NAME_MODE_CHT: t.textId = 1195; break;
        case NAME_MODE_ENGLISH: t.textId = 1197; break;
        case NAME_MODE_JPN: t.textId = 1199; break;
        case NAME_MODE_KOR: t.textId = creatorType == NAME_CREATOR_GUILD_TAG ? 1203 : 1201; break;
        DEFAULT_FATAL(m_nameMode);
      }
      break;
    // There is no case for NAME_MODE_ENGLISH, so a rule mask for that mode must not include
    // NAME_RULE_FLAG_NATIVE_REQUIRED.
    case 3:
      switch (nameMode) {
        case NAME_MODE_CHS: t.textId = 18430; break;
        case NAME_MODE_CHT: t.textId = 1185; break;
        case NAME_MODE_JPN: t.textId = 1187; break;
        case NAME_MODE_KOR: t.textId = 1189; break;
        DEFAULT_FATAL(m_nameMode);
      }
      break;
    case 4: t.textId = 1191; break;
    case 5: t.textId = 1205; break;
    DEFAULT_FATAL(m_rulesCheck);
  }
  // Relies on the passing text directly following the failing one for each id chosen above; a new
  // text has to keep that pairing.
  if (passed)
    ++t.textId;
  return t;
}

int32_t UiNameRuleProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_INIT:
      ASSERT_MSG(!sm_imageList, "!sm_imageList");
      sm_imageList = UiCtlCreateImageList(0, UI_CTL_TEX_OP, 26, Coord2u(32, 32), Coord2u(64, 64),
                                          NAME_RULE_ART, 4);
      return 1;
    case FRAME_MSG_CLASS_SHUTDOWN:
      ASSERT_MSG(sm_imageList, "sm_imageList");
      HandleCloseSafe(sm_imageList);
      sm_imageList = nullptr;
      return 1;
    case FRAME_MSG_CREATE: {
      // The message parameter points to the create argument pointer, hence the double indirection.
      // The fields are copied into the record, so the argument need not outlive the call.
      auto *create = param ? *(const UiNameRuleCreate **)param : nullptr;
      ASSERT_MSG(create, "msg.createParam");
      NameRule *row = CtlRecordCreate<NameRule>(hdr);
      if (!row || !create)
        break;
      ASSERT_MSG(create->rulesCheck < RULE_CHECKS, "m_rulesCheck < RULE_CHECKS");
      *row = {frame, create->creatorType, create->rulesCheck, 0, NAME_MODES};
      // Matches the passed value of 0 set above. The two must agree, because
      // NAME_RULE_MSG_SET_PASSED skips the update when the value is unchanged.
      CtlImageListImage image = {sm_imageList, ROW_IMAGE_FAILED};
      FrameCreate(frame, CHILD_STYLE, ROW_CHILD_IMAGE, CtlImageListProc, &image, nullptr);
      FrameCreate(frame, 0x20300, ROW_CHILD_TEXT, CtlTextProc, nullptr, nullptr);
      RowSetText(row);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<NameRule>(hdr);
      break;
    case NAME_RULE_MSG_SET_MODE: {
      NameRule *row = CtlRecordGet<NameRule>(hdr);
      uint32_t mode = (uint32_t)(uintptr_t)param;
      ASSERT_MSG(mode <= NAME_MODES, "nameMode <= NAME_MODES");
      if (row && row->nameMode != mode) {
        row->nameMode = mode;
        RowSetText(row);
      }
      return 1;
    }
    case NAME_RULE_MSG_SET_PASSED: {
      NameRule *row = CtlRecordGet<NameRule>(hdr);
      uint32_t passed = param ? 1 : 0;
      // Validate sends this to each row on every edit, so unchanged rows are left alone. On a
      // change both parts are set, as the text differs between pass and fail too.
      if (row && row->passed != passed) {
        row->passed = passed;
        RowSetImage(row);
        RowSetText(row);
      }
      return 1;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (layout)
        RowColumn(frame, layout->clientWidth, layout->clientHeight, true);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = RowColumn(frame, measure->availWidth, measure->availHeight, false);
      return 1;
    }
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t UiNameCreatorProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  uint32_t frame = hdr->frameId;
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
      ASSERT_MSG(hdr->param && !*hdr->param, "!*hdr.param");
      auto *type = param ? *(const uint32_t **)param : nullptr;
      ASSERT_MSG(type, "msg.createParam");
      uint32_t creatorType = type ? *type : NAME_CREATOR_CHARACTER;
      ASSERT_MSG(creatorType < NAME_CREATOR_TYPES, "m_creatorType < NAME_CREATOR_TYPES");
      NameCreator *c = CtlRecordCreate<NameCreator>(hdr);
      if (c)
        Create(c, frame, creatorType);
      break;
    }
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<NameCreator>(hdr);
      break;
    case FRAME_MSG_ENABLE:
      for (uint32_t child = FrameGetRelative(frame, FRAME_RELATION_FIRST_CHILD, 0); child;
           child = FrameGetRelative(frame, FRAME_RELATION_NEXT_CHILD, child))
        FrameEnable(child, param != nullptr);
      break;
    case FRAME_MSG_FOCUS:
      if (param)
        if (uint32_t edit = FrameGetChild(frame, NAME_CREATOR_CHILD_EDIT))
          FrameSetFocus(edit);
      break;
    case FRAME_MSG_CHILD_NOTIFY: {
      auto *n = (const FrameNotifyRec *)param;
      NameCreator *c = CtlRecordGet<NameCreator>(hdr);
      // Other notifications, and those from other children, leave the switch and go to
      // FrameDefProc.
      if (!n || !c || n->notifyId != 6)
        break;
      // A new mode can change the set of rows, so they are rebuilt before the shared Validate
      // below looks them up. A change in the edit needs only Validate.
      if (n->childCode == NAME_CREATOR_CHILD_MODES) {
        BuildRules(c);
        SetModeHint(c);
      } else if (n->childCode != NAME_CREATOR_CHILD_EDIT) {
        break;
      }
      Validate(c);
      // Sent after Validate so that a parent asking for validity from its handler gets the new
      // answer. The notice itself carries no result.
      FrameNotifyParent(frame, NAME_CREATOR_NOTIFY_CHANGED, nullptr, nullptr);
      break;
    }
    case FRAME_MSG_LAYOUT: {
      auto *layout = (const FrameLayoutRec *)param;
      if (layout)
        Column(frame, layout->clientWidth, layout->clientHeight, true);
      return 1;
    }
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        *measure->desired = Column(frame, measure->availWidth, measure->availHeight, false);
      return 1;
    }
    case NAME_CREATOR_MSG_GET_NAME:
      ASSERT_MSG(extra, "dest");
      if (extra) {
        // The size counts the terminator: 8 yields at most 7 characters. A size of 0 leaves the
        // buffer untouched, and without an edit the result is an empty string.
        uint32_t chars = (uint32_t)(uintptr_t)param;
        char16_t *dest = (char16_t *)extra;
        if (uint32_t edit = FrameGetChild(frame, NAME_CREATOR_CHILD_EDIT); edit && chars)
          CtlEditGetText(edit, chars, dest);
        else if (chars)
          dest[0] = 0;
      }
      return 1;
    // The full length in the edit, which can exceed the 32 characters that are checked.
    case NAME_CREATOR_MSG_GET_LENGTH:
      ASSERT_MSG(extra, "textLen");
      if (extra) {
        uint32_t edit = FrameGetChild(frame, NAME_CREATOR_CHILD_EDIT);
        *(uint32_t *)extra = edit ? CtlEditGetTextLength(edit) : 0;
      }
      return 1;
    case NAME_CREATOR_MSG_IS_VALID:
      ASSERT_MSG(extra, "nameIsValid");
      if (extra) {
        NameCreator *c = CtlRecordGet<NameCreator>(hdr);
        *(uint32_t *)extra = c ? c->nameValid : 0;
      }
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

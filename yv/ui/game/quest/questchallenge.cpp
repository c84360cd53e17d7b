// The details page of a quest of the character: its objectives as task
// lines, the location line and the description.
#include "base/rtl/log.h"
#include "base/services/tokentable.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlml.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccchal.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows one challenge as a page of three stacked children: task lines, location and description.
// Creation builds the children and tries to fill them; if the description is not there yet, it is
// requested, and the notice of its arrival fills the page. Location and description go straight to
// their children, but the objectives are set as the page's own coded text, and their decoded form
// comes back to be split into tasks. Layout and measuring follow the same stacking order and have
// to be changed together. Two free functions hold the splitting and the choice of the location
// line.
enum : uint32_t {
  TEXT_EMPTY = 1,
  TEXT_LITERAL = 8,
  TEXT_LOCATION_ONE = 1126,
  TEXT_LOCATION_TWO = 1127,

  STYLE_CHILD = 0x300,
  TOKEN_OPEN = 0,
  TOKEN_DONE = 1,
};

// Neither marker is the start of the other, as "{s}" closes where "{sc}" goes on, so a text can
// match just one of them.
const TokenPair OBJECTIVE_TOKENS[] = {{u"{sc}", TOKEN_DONE}, {u"{s}", TOKEN_OPEN}};

// The table is built on the first call and shared by the later ones.
const CTokenTable &ObjectiveTokens() {
  static const CTokenTable s_questObjectiveTokens = [] {
    CTokenTable table;
    table.Init((uint32_t)(sizeof(OBJECTIVE_TOKENS) / sizeof(OBJECTIVE_TOKENS[0])), OBJECTIVE_TOKENS);
    return table;
  }();
  return s_questObjectiveTokens;
}

class CQuestChallengePage : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    const auto *tag = (const QuestTag *)createParam;
    ASSERT_MSG(tag, "msg.createParam");
    ASSERT_MSG(tag && QUEST_TYPE_CHALLENGE == tag->questType,
               "QUEST_TYPE_CHALLENGE == questTag.questType");
    // Just the id is kept, so the tag need not outlive the creation. A missing tag leaves 0 after
    // the assertion.
    m_id = tag ? tag->challengeCode : 0;
    const uint32_t frame = m_frameId;
    FrameRegisterMessage(frame, UI_WINDOW_MSG_LANGUAGE);
    // Without this a page opened before its description arrived would never hear of it.
    FrameRegisterMessage(frame, UI_MSG_CHAR_CHALLENGE_DESC);
    FrameCreate(frame, STYLE_CHILD, QUEST_CHALLENGE_CHILD_TASKS, CtlFrameListProc, nullptr, nullptr);
    FrameCreate(frame, STYLE_CHILD, QUEST_CHALLENGE_CHILD_DESCRIPTION, CtlTextMlProc, nullptr, nullptr);
    if (uint32_t location = FrameCreate(frame, STYLE_CHILD, QUEST_CHALLENGE_CHILD_LOCATION,
                                        CtlTextProc, nullptr, nullptr)) {
      CtlTextSetColor(location, QUEST_COLOR_CAPTION);
      // The line stays hidden until there is a text for it, and a hidden line takes no room in the
      // layout.
      FrameShow(location, false);
    }
    // This has to come after the children are made, since Fill looks them up and skips those it
    // does not find.
    if (!Fill())
      QuestSvc().challengeRequestDescription(m_id);
  }

  // False when the server has not sent the description yet.
  bool Fill() {
    CharCliChallengeDesc desc = {};
    if (!QuestSvc().challengeGetDescription(m_id, &desc))
      return false;
    // Holds the encoded location line, so it has to live until the text has been set below.
    TextWordArray line;
    // The no-map value is not looked up; it gives a null name, which leaves the map out of the
    // line.
    const char16_t *mapName = desc.word == QUEST_NO_MAP ? nullptr : QuestSvc().mapName(desc.word);
    const char16_t *coded = QuestLocationLine(&line, desc.text3, mapName);
    if (uint32_t location = Child(QUEST_CHALLENGE_CHILD_LOCATION)) {
      FrameShow(location, coded != nullptr);
      // The hidden line gets the empty text too, so that no earlier location stays in it.
      CtlTextSetCodedText(location, coded ? coded : TextEncodeId(TEXT_EMPTY));
    }
    // The page itself takes the objectives, because they must be decoded before the markers can be
    // found; OnDecodedText goes on from there. With no valid text there is nothing to decode, so
    // old task lines are cleared here.
    if (const char16_t *objectives = QuestValidCoded(desc.description2))
      FrameSetCodedText(m_frameId, objectives, 0);
    else if (uint32_t tasks = Child(QUEST_CHALLENGE_CHILD_TASKS))
      CtlFrameListClear(tasks);
    const char16_t *description = QuestValidCoded(desc.description);
    if (!description) {
      LogMsgA(2, "No description text found for challenge %u", m_id);
      description = TextEncodeId(TEXT_EMPTY);
    }
    if (uint32_t text = Child(QUEST_CHALLENGE_CHILD_DESCRIPTION))
      CtlTextMlSetCodedText(text, description);
    // A line that was shown or hidden and texts of new length change the heights, so the page is
    // laid out again.
    FrameRecalcLayout(m_frameId);
    return true;
  }

  // The task lines hold literal text cut from the decoded objectives and cannot change language by
  // themselves. Setting the coded text again has it decoded anew, and the lines are rebuilt from
  // that.
  void OnLanguageChange(const void *) override {
    CharCliChallengeDesc desc = {};
    if (!QuestSvc().challengeGetDescription(m_id, &desc))
      return;
    if (const char16_t *objectives = QuestValidCoded(desc.description2))
      FrameSetCodedText(m_frameId, objectives, 0);
  }

  void OnDecodedText(const FrameDecodedText *decoded) override {
    const uint32_t tasks = Child(QUEST_CHALLENGE_CHILD_TASKS);
    if (!tasks || !decoded)
      return;
    // A decode can come more than once, so the old lines go first and the new ones replace them.
    CtlFrameListClear(tasks);
    const char16_t *text = decoded->text ? decoded->text : u"";
    TArray<QuestObjective> objectives(8);
    QuestSplitObjectives(text, &objectives);
    TArray<char16_t> copy(64);
    // The list is checked on each round, in case adding an item has led to its removal.
    for (uint32_t i = 0; i < objectives.Count() && FrameIsValid(tasks); ++i) {
      const QuestObjective &o = objectives[i];
      copy.SetCount(0);
      // A literal may not hold control characters.
      for (uint32_t c = 0; c < o.chars; ++c)
        copy.Add(text[o.start + c] < 10 ? u' ' : text[o.start + c]);
      copy.Add(0);
      // The record lives on the stack for this round, so a task has to take what it keeps from it
      // while it is being created.
      const QuestTaskCreate create = {
          TextEncodeIdArgs(TEXT_LITERAL, TEXT_PARAM_LITERAL_FIRST, copy.Ptr(), 0u), o.completed};
      CtlFrameListAddItem(tasks, 0, i, QuestTaskProc, (void *)&create);
    }
    FrameRecalcLayout(m_frameId);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const float w = layout->clientWidth, gap = FrameGetFontHeight(m_frameId);
    const float h = layout->clientHeight;
    // From the top down; the frame system's y runs upward.
    auto place = [h, w](uint32_t child, float top, float height) {
      // Turns a distance from the top into a y from the bottom: in a page 100 high, a child 20
      // high at top 30 gets y = 50.
      FrameSetRect(child, {0, h - top - height}, {w, height});
    };
    float y = 0;
    if (uint32_t tasks = Child(QUEST_CHALLENGE_CHILD_TASKS)) {
      FramePoint size;
      FrameMeasure(&size, tasks, {w, 0});
      place(tasks, 0, size.y);
      y = size.y;
    }
    y += gap;
    const uint32_t location = Child(QUEST_CHALLENGE_CHILD_LOCATION);
    if (location && FrameIsShown(location)) {
      FramePoint size;
      FrameMeasure(&size, location, {w, 0});
      place(location, y, size.y);
      // A shown line without height adds no second gap ahead of the description.
      if (size.y > 0)
        y += size.y + gap;
    }
    if (uint32_t text = Child(QUEST_CHALLENGE_CHILD_DESCRIPTION)) {
      FramePoint size;
      FrameMeasure(&size, text, {w, 0});
      place(text, y, size.y);
    }
  }

  // The height is the sum of the stacked parts with one font height between them. With a gap of
  // 12, tasks of 40, a location of 14 and a description of 100 it is 178, and 152 when the
  // location is hidden. The width is simply the one offered.
  void Measure(FrameMeasureRec *measure) const {
    if (!measure || !measure->desired)
      return;
    const float w = measure->availWidth, gap = FrameGetFontHeight(m_frameId);
    float h = 0;
    FramePoint size;
    if (uint32_t tasks = Child(QUEST_CHALLENGE_CHILD_TASKS)) {
      FrameMeasure(&size, tasks, {w, 0});
      h += size.y;
    }
    const uint32_t location = Child(QUEST_CHALLENGE_CHILD_LOCATION);
    if (location && FrameIsShown(location)) {
      FrameMeasure(&size, location, {w, 0});
      h += gap + size.y;
    }
    h += gap;
    if (uint32_t text = Child(QUEST_CHALLENGE_CHILD_DESCRIPTION)) {
      FrameMeasure(&size, text, {w, 0});
      h += size.y;
    }
    *measure->desired = {w, h};
  }

  uint32_t Child(int32_t code) const { return FrameGetChild(m_frameId, code); }

  uint32_t m_id = 0;
};

}  // namespace

// Cuts the text into runs that begin at a marker or a brace and records their offsets in UTF-16
// units, replacing what was in the array. "{s}First{sc}Second" gives start 3 with 5 characters,
// open, and start 12 with 6, completed. Null or empty text gives no tasks.
void QuestSplitObjectives(const char16_t *text, TArray<QuestObjective> *out) {
  out->SetCount(0);
  if (!text)
    return;
  const CTokenTable &tokens = ObjectiveTokens();
  const char16_t *cursor = text;
  while (*cursor) {
    int32_t id = -1;
    // A match moves the cursor past the marker, and one marker at most is taken in a round. Text
    // without a marker counts as open.
    const bool completed = tokens.Match(&cursor, &id) && id == TOKEN_DONE;
    // A marker at the very end has no text and makes no task.
    if (!*cursor)
      break;
    // Starting one character on guarantees progress even when the cursor stands on a brace that is
    // no marker. In "{sc}{s}Odd" the second marker therefore stays in the text of the completed
    // task.
    const char16_t *end = cursor + 1;
    while (*end && *end != u'{')
      ++end;
    out->Add({(uint32_t)(cursor - text), (uint32_t)(end - cursor), completed});
    cursor = end;
  }
}

const char16_t *QuestLocationLine(TextWordArray *out, const char16_t *locationText,
                                  const char16_t *mapName) {
  // Both texts are checked first, so an empty or invalid one is treated as missing from here on.
  locationText = QuestValidCoded(locationText);
  mapName = QuestValidCoded(mapName);
  // With both texts the location is the first parameter and the map the second. With one the
  // shorter sentence is used, and with none the caller gets null and hides the line.
  if (mapName && locationText)
    return TextEncodeIdArgsInto(out, TEXT_LOCATION_TWO, TEXT_PARAM_CODED_FIRST, locationText,
                                TEXT_PARAM_CODED_FIRST + 1, mapName, 0u);
  if (mapName || locationText)
    return TextEncodeIdArgsInto(out, TEXT_LOCATION_ONE, TEXT_PARAM_CODED_FIRST,
                                mapName ? mapName : locationText, 0u);
  return nullptr;
}

int32_t QuestChallengePageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Until there is an instance, messages go straight to the general procedure at the end.
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CQuestChallengePage>(hdr);
    switch (hdr->msgId) {
      case QUEST_PAGE_MSG_GET_TAG:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = {QUEST_TYPE_CHALLENGE, page->m_id};
        return 1;
      case UI_MSG_CHAR_CHALLENGE_DESC:
        // The notice may be about another challenge, so its id decides whether this page is
        // filled.
        if (param && ((const CharCliChallengeNotice *)param)->id == page->m_id) {
          const bool set = page->Fill();
          // The notice says that the description has come, so filling must succeed now.
          ASSERT_MSG(set, "set");
        }
        return 1;
      case FRAME_MSG_MEASURE:
        page->Measure((FrameMeasureRec *)param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestChallengePage>(hdr, param, extra);
}

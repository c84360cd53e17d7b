// The entries of the quest log's groups: the base class with the name and
// selection highlight ("GmQuestLog-Entry"), and its two kinds, a quest of
// the character and the objectives of the current mission.
#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frform.h"
#include "engine/frame/frmouse.h"
#include "yv/char/cli/ccchal.h"
#include "yv/ui/game/controls/gmctlselection.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Draws a line of the quest log and answers questions about it, split between a common part and
// two kinds. The common part owns the name, the highlight and the guide state, and asks its own
// frame by message for the coded name and the guide flag. The procedure of the kind, which names
// QuestEntryProc as its base in the class query, answers those messages. A press is merely
// reported to the parent, which sends the selection back as a message. A decoded name is reported
// as well, so that the list can sort by it.
enum : uint32_t {
  TEXT_EMPTY = 1,
  TEXT_WRAPPED_NAME = 1121,
  TEXT_MISSION_QUEST = 1122,

  STYLE_NAME = 0x2000,
  FORMAT_NAME_CREATED = 0x40,
};

// Knows nothing of tags or ids; what differs between the kinds comes through messages.
class CQuestEntry : public CUiWindow {
public:
  void OnCreate(void *) override {
    const uint32_t frame = m_frameId;
    if (uint32_t selection = FrameCreate(frame, 0, QUEST_ENTRY_CHILD_SELECTION, GmCtlSelectionProc,
                                         nullptr, u"Selection"))
      FrameSetZOrder(selection, -1);
    if (uint32_t name = FrameCreate(frame, STYLE_NAME, QUEST_ENTRY_CHILD_NAME, CtlTextMlProc, nullptr,
                                    u"TxtName")) {
      // This format lasts until the first Refresh, which sets it to 0 along with the name.
      CtlTextMlSetFormat(name, FORMAT_NAME_CREATED);
      // With its mouse flags off the text does not take the press, which is meant for the entry.
      FrameSetMouseFlags(name, 0, (uint32_t)-1);
      CtlTextMlSetColor(name, QUEST_COLOR_NAME);
    }
    FrameSetFormName(frame, u"GmQuestLog-Entry");
    FrameRegisterMessage(frame, UI_WINDOW_MSG_LANGUAGE);
  }

  void Refresh() {
    // Starts as null so that the assertion below catches a kind that gives no name.
    const char16_t *coded = nullptr;
    // The message goes to the entry's own frame and so reaches the kind's procedure, which this
    // class does not know.
    FrameSendMessage(m_frameId, QUEST_ENTRY_MSG_GET_CODED_NAME, nullptr, &coded);
    ASSERT_MSG(coded, "codedName");
    uint32_t guide = 0;
    FrameSendMessage(m_frameId, QUEST_ENTRY_MSG_GET_GUIDE, nullptr, &guide);
    // The answer is kept, and later questions about the guide state read this copy until the next
    // Refresh.
    m_guide = guide != 0;
    if (uint32_t name = Name()) {
      CtlTextMlSetCodedText(name, coded);
      CtlTextMlSetFormat(name, 0);
    }
  }

  void OnMouseDown(const FrameMouseMsg *mouse) override {
    // The entry does not mark itself as selected here; the highlight changes when the select
    // message comes.
    if (mouse && mouse->button == 0)
      FrameNotifyParent(m_frameId, QUEST_ENTRY_NOTIFY_SELECT_ME, nullptr, nullptr);
  }

  void OnMouseOver(uintptr_t entered) override {
    if (uint32_t selection = FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION))
      FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_HOVER, (void *)entered, nullptr);
  }

  // The decoded name is not known yet when Refresh sets the coded one, so the request to sort
  // again comes from here.
  void OnChildNotify(const FrameNotifyRec *n) override {
    // A new text of the name: the list puts the entry in its place again.
    if (n && n->childCode == QUEST_ENTRY_CHILD_NAME && n->notifyId == CTLML_NOTIFY_DECODED && !n->a)
      FrameNotifyParent(m_frameId, QUEST_ENTRY_NOTIFY_NAME_CHANGED, nullptr, nullptr);
  }

  // Highlight and text colour change together, so both messages for selecting and deselecting come
  // through here.
  void SetSelected(bool selected) {
    if (uint32_t selection = FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION))
      FrameSendMessage(selection, GM_CTL_SELECTION_MSG_SET_SELECTED, (void *)(uintptr_t)selected,
                       nullptr);
    if (uint32_t name = Name())
      CtlTextMlSetColor(name, selected ? QUEST_COLOR_NAME_SELECTED : QUEST_COLOR_NAME);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const FramePoint size = {layout->clientWidth, layout->clientHeight};
    if (uint32_t selection = FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_SELECTION))
      FrameSetRect(selection, {0, 0}, size);
    if (uint32_t name = Name())
      FrameSetRect(name, {4, 0}, {size.x > 4 ? size.x - 4 : 0, size.y});
  }

  void Measure(FrameMeasureRec *measure) const {
    if (!measure || !measure->desired)
      return;
    FramePoint size = {0, 0};
    if (uint32_t name = Name())
      FrameMeasure(&size, name, {measure->availWidth > 4 ? measure->availWidth - 4 : 0, 0});
    *measure->desired = {measure->availWidth, size.y + 2};
  }

  uint32_t Name() const { return FrameGetChild(m_frameId, QUEST_ENTRY_CHILD_NAME); }

  bool m_guide = false;
};

// The challenge's part of an entry. It is not derived from CQuestEntry in C++; the two are
// separate instances that meet through the frame's messages.
class CQuestChallengeEntry : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    const auto *tag = (const QuestTag *)createParam;
    ASSERT_MSG(tag && QUEST_TYPE_CHALLENGE == tag->questType,
               "QUEST_TYPE_CHALLENGE == questTag.questType");
    // The id is copied, so the tag is needed during creation only.
    m_id = tag ? tag->challengeCode : 0;
    FrameRegisterMessage(m_frameId, UI_MSG_CHAR_CHALLENGE_MARKER);
  }

  // Both ways out leave the name in m_name, so the pointer holds good until the next call or the
  // end of the entry. An empty or invalid name is replaced by the empty text, and the result is
  // never null for want of a name.
  const char16_t *CodedName() {
    CharCliChallengeText text = {};
    QuestSvc().challengeGetText(m_id, &text);
    const char16_t *name = QuestValidCoded(text.name);
    if (!name)
      name = TextEncodeId(TEXT_EMPTY);
    // The flag puts the name as a coded parameter into text 1121, which can add to it in the
    // player's language.
    if (text.flags & QUEST_FLAG_NAME_WRAPPED)
      return TextEncodeIdArgsInto(&m_name, TEXT_WRAPPED_NAME, TEXT_PARAM_CODED_FIRST, name, 0u);
    // The copy makes the result independent of the record that the name came from.
    m_name.SetCount(0);
    for (const char16_t *c = name; *c; ++c)
      m_name.Add(*c);
    // Ends the copy, since the loop stops ahead of the terminator.
    m_name.Add(0);
    return m_name.Ptr();
  }

  uint32_t m_id = 0;
  TextWordArray m_name;
};

// Keeps nothing, since there is a single mission tag and its name is a fixed text.
class CQuestMissionEntry : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    const auto *tag = (const QuestTag *)createParam;
    ASSERT_MSG(tag && QUEST_TYPE_MISSION == tag->questType,
               "QUEST_TYPE_MISSION == questTag.questType");
  }
};

}  // namespace

int32_t QuestEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *entry = UiCtlInstance<CQuestEntry>(hdr);
    switch (hdr->msgId) {
      case FRAME_MSG_CREATED: {
        // The general procedure goes first because it runs OnCreate, which builds the name child
        // that Refresh fills. The name is asked of the kind, so a challenge must have its id by
        // then.
        const int32_t result = UiCtlInstanceProc<CQuestEntry>(hdr, param, extra);
        entry->Refresh();
        return result;
      }
      case QUEST_ENTRY_MSG_REFRESH:
        entry->Refresh();
        return 1;
      case QUEST_ENTRY_MSG_DESELECT:
      case QUEST_ENTRY_MSG_SELECT:
        // One handler serves both messages, and the message id tells which state to set.
        entry->SetSelected(hdr->msgId == QUEST_ENTRY_MSG_SELECT);
        return 1;
      case QUEST_ENTRY_MSG_IS_GUIDE:
        ASSERT_MSG(extra, "isGuide");
        if (extra)
          *(uint32_t *)extra = entry->m_guide;
        return 1;
      case QUEST_ENTRY_MSG_GET_NAME:
        ASSERT_MSG(extra, "name");
        if (extra) {
          auto *out = (TArray<char16_t> *)extra;
          // The answer is the decoded name and ends in a 0 in any case: the terminator is added if
          // the text came without one, and an entry with no name child gives a single 0.
          out->SetCount(0);
          if (uint32_t name = entry->Name())
            CtlTextMlGetText(name, out);
          if (!out->Count() || (*out)[out->Count() - 1] != 0)
            out->Add(0);
        }
        return 1;
      // The procedures of both kinds answer these and return at once, so the base sees them only
      // if a kind leaves one out.
      case QUEST_ENTRY_MSG_GET_TAG:
      case QUEST_ENTRY_MSG_GET_CODED_NAME:
      case QUEST_ENTRY_MSG_GET_GUIDE:
        ASSERT_ALWAYS("Must be handled by a subclass.");
      case FRAME_MSG_MEASURE:
        entry->Measure((FrameMeasureRec *)param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestEntry>(hdr, param, extra);
}

int32_t QuestChallengeEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The query is answered ahead of the instance check, so it works without an instance.
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, QuestEntryProc);
  if (hdr->param && *hdr->param) {
    auto *entry = UiCtlInstance<CQuestChallengeEntry>(hdr);
    switch (hdr->msgId) {
      case QUEST_ENTRY_MSG_GET_TAG:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = {QUEST_TYPE_CHALLENGE, entry->m_id};
        return 1;
      case QUEST_ENTRY_MSG_GET_CODED_NAME:
        ASSERT_MSG(extra, "codedName");
        if (extra)
          *(const char16_t **)extra = entry->CodedName();
        return 1;
      case QUEST_ENTRY_MSG_GET_GUIDE:
        ASSERT_MSG(extra, "isGuide");
        if (extra)
          *(uint32_t *)extra = (QuestChallengeFlags({QUEST_TYPE_CHALLENGE, entry->m_id}) &
                                QUEST_FLAG_GUIDE) != 0;
        return 1;
      case UI_MSG_CHAR_CHALLENGE_MARKER:
        // The notice can be about any challenge, so the ids are compared. The refresh goes through
        // the frame, since the name child and the guide copy belong to the base.
        if (param && ((const CharCliChallengeNotice *)param)->id == entry->m_id)
          FrameSendMessage(hdr->frameId, QUEST_ENTRY_MSG_REFRESH, nullptr, nullptr);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestChallengeEntry>(hdr, param, extra);
}

int32_t QuestMissionEntryProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CLASS_QUERY)
    return CtlClassQuery(hdr, param, extra, QuestEntryProc);
  if (hdr->param && *hdr->param) {
    switch (hdr->msgId) {
      case QUEST_ENTRY_MSG_GET_TAG:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = {QUEST_TYPE_MISSION, (uint32_t)-1};
        return 1;
      case QUEST_ENTRY_MSG_GET_CODED_NAME:
        ASSERT_MSG(extra, "codedName");
        if (extra)
          *(const char16_t **)extra = TextEncodeId(TEXT_MISSION_QUEST);
        return 1;
      case QUEST_ENTRY_MSG_GET_GUIDE:
        ASSERT_MSG(extra, "isGuide");
        if (extra)
          *(uint32_t *)extra = 0;
        return 1;
      default:
        break;
    }
  }
  // Creation and the messages not answered above are left to the general procedure for this class.
  return UiCtlInstanceProc<CQuestMissionEntry>(hdr, param, extra);
}

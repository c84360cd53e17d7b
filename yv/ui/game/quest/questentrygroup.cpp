// A group of the quest log: a collapsible header over the list of its
// entries, guides first. Groups remember whether they are open for the
// rest of the session, by name.
#include <string>
#include <unordered_map>

#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows one group of quests as a header frame over a sortable frame list, and works out which
// group a quest belongs to. Requests arrive as messages at QuestEntryGroupProc, which hands them
// to the CQuestEntryGroup instance; what happens in the two children comes back through
// OnChildNotify and goes up to the parent in terms of quest tags. Entries are keyed by the item
// code that QuestEntryCode derives from a tag, so lookups need no table of their own. The open
// state is kept outside the instance in a map keyed by coded name, read on creation and written on
// each toggle, so it outlives the group's frame.
enum : uint32_t {
  TEXT_MAP_GROUP = 1123,
  TEXT_GROUP_1 = 1124,
  TEXT_OTHER_GROUP = 1125,
  TEXT_GROUP_2 = 71288,

  STYLE_HEADER = 0x300,
  STYLE_ENTRIES = 0x300,
  NAME_CHARS = 100,
};

// The open state of every group name seen this session; the records live
// until the process exits.
std::unordered_map<std::u16string, bool> &GroupStates() {
  // Built on the first call, so it does not depend on the order in which globals are initialised.
  static std::unordered_map<std::u16string, bool> s_groupStates(8);
  return s_groupStates;
}

// An entry that does not answer leaves the preset 0 and counts as no guide.
uint32_t IsGuide(uint32_t entry) {
  uint32_t guide = 0;
  FrameSendMessage(entry, QUEST_ENTRY_MSG_IS_GUIDE, nullptr, &guide);
  return guide;
}

// Whether entry a belongs after entry b.
uint32_t EntryAfter(uint32_t a, uint32_t b) {
  const uint32_t guideA = IsGuide(a), guideB = IsGuide(b);
  // Only a differing guide flag decides here: with a = 0 and b = 1 the result is 1, so a goes
  // below the guide; with a = 1 and b = 0 it is 0.
  if (guideA != guideB)
    return guideB;
  TArray<char16_t> nameA(NAME_CHARS), nameB(NAME_CHARS);
  FrameSendMessage(a, QUEST_ENTRY_MSG_GET_NAME, nullptr, &nameA);
  FrameSendMessage(b, QUEST_ENTRY_MSG_GET_NAME, nullptr, &nameB);
  // An array left empty is compared as an empty string, so its pointer is not used. Equal names
  // give 0 in both directions, which leaves neither entry after the other.
  return StrCmp(nameA.Count() ? nameA.Ptr() : u"", nameB.Count() ? nameB.Ptr() : u"") > 0;
}

class CQuestEntryGroup : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    const auto *create = (const QuestGroupCreate *)createParam;
    ASSERT_MSG(create && create->codedName, "msg.createParam");
    if (!create || !create->codedName)
      return;
    // The name is copied because the creator's buffer is short-lived: CQuestList::Add passes a
    // pointer into a local QuestGroupInfo.
    m_name.assign(create->codedName);
    m_sortCode = create->sortCode;
    const uint32_t header = FrameCreate(m_frameId, STYLE_HEADER, QUEST_GROUP_CHILD_HEADER,
                                        UiCtlGroupHeaderProc, (void *)m_name.c_str(), nullptr);
    const uint32_t entries = FrameCreate(m_frameId, STYLE_ENTRIES, QUEST_GROUP_CHILD_ENTRIES,
                                         CtlFrameListSelProc, nullptr, nullptr);
    // Set while the list is still empty, so every entry added later is ordered by it.
    if (entries)
      CtlFrameListSetSortFunc(entries, EntryAfter);
    // A name not seen before comes back open. The header and the visibility of the entries are set
    // from the same value so that they agree from the start.
    const bool open = QuestGroupIsOpen(m_name.c_str());
    if (header)
      FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
    if (entries)
      FrameShow(entries, open);
  }

  // Adding a quest that is already present does nothing. All mission tags share item code 0, so a
  // group holds at most one mission entry.
  void Add(const QuestTag &tag) {
    const uint32_t entries = Entries();
    const uint32_t code = QuestEntryCode(tag);
    if (!entries || CtlFrameListGetItemFrameId(entries, code))
      return;
    const FrameProc proc = tag.questType == QUEST_TYPE_CHALLENGE ? QuestChallengeEntryProc
                                                                 : QuestMissionEntryProc;
    // The entry is handed the address of the caller's tag, which may be a temporary that is gone
    // once the triggering message returns.
    CtlFrameListAddItem(entries, 0, code, proc, (void *)&tag);
  }

  // A group whose list frame is missing counts as empty, which lets the quest list drop it.
  bool IsEmpty() const {
    const uint32_t entries = Entries();
    return !entries || CtlFrameListIsEmpty(entries);
  }

  // Item code 0 is a real selection, the mission quest, so the list's return value decides whether
  // something is selected, not the code.
  QuestTag Selected() const {
    uint32_t code = 0;
    const uint32_t entries = Entries();
    if (entries && CtlFrameListGetSelection(entries, &code))
      return QuestTagOfEntryCode(code);
    return {QUEST_TYPE_NONE, (uint32_t)-1};
  }

  // The quest list sends a removal to every group, so being asked for an entry this group does not
  // have is normal and ignored.
  void Remove(const QuestTag &tag) {
    const uint32_t entries = Entries();
    const uint32_t code = QuestEntryCode(tag);
    if (entries && CtlFrameListGetItemFrameId(entries, code))
      CtlFrameListRemoveItem(entries, code);
  }

  void Select(const QuestTag &tag) {
    const uint32_t entries = Entries();
    const uint32_t code = QuestEntryCode(tag);
    if (!entries || !CtlFrameListGetItemFrameId(entries, code))
      return;
    CtlFrameListSelectItem(entries, code);
    if (FrameIsValid(m_frameId))
      FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_SELECT_ME, nullptr, nullptr);
  }

  // Keeps an existing selection and does nothing on an empty list.
  void SelectFirst() {
    const uint32_t entries = Entries();
    uint32_t code = 0;
    if (!entries || CtlFrameListGetSelection(entries, &code))
      return;
    uint32_t first = 0;
    // Fills in both the frame and the item code of the first entry. Emptiness is tested on the
    // frame, because code 0 is valid.
    CtlFrameListGetRelativeItem(entries, CTL_FRAMELIST_FIRST, 0, &first, &code);
    if (!first)
      return;
    CtlFrameListSelectItem(entries, code);
    if (!FrameIsValid(m_frameId))
      return;
    const QuestTag tag = QuestTagOfEntryCode(code);
    FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_SELECTED, (void *)&tag, nullptr);
  }

  void ClearSelection() {
    if (uint32_t entries = Entries())
      CtlFrameListClearSelection(entries);
  }

  // The result always ends in a zero, so callers can hand its pointer to StrCmp. With no header,
  // or no answer from it, the array holds just that zero.
  void GetName(TArray<char16_t> *out) const {
    out->SetCount(0);
    if (uint32_t header = FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER))
      FrameSendMessage(header, UI_GROUP_MSG_GET_NAME, out, nullptr);
    if (!out->Count() || (*out)[out->Count() - 1] != 0)
      out->Add(0);
  }

  uint32_t m_sortCode = 0;

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->notifyId < FRAME_NOTIFY_EX)
      return;
    if (n->childCode == QUEST_GROUP_CHILD_HEADER) {
      // The new state travels in the pointer field itself: null means closed, anything else open.
      if (n->notifyId == UI_GROUP_NOTIFY_TOGGLED)
        SetOpen(n->a != nullptr);
      else if (n->notifyId == UI_GROUP_NOTIFY_DECODED && !n->a)
        FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_NAME_CHANGED, nullptr, nullptr);
      return;
    }
    if (n->childCode != QUEST_GROUP_CHILD_ENTRIES)
      return;
    switch (n->notifyId) {
      // The field a carries the item code as a number, not an address. The tag built from it lives
      // on this stack frame, so receivers must copy it to keep it.
      case CTL_FRAMELIST_NOTIFY_DESELECTED: {
        const QuestTag tag = QuestTagOfEntryCode((uint32_t)(uintptr_t)n->a);
        FrameNotifyParent(m_frameId, QUEST_GROUP_NOTIFY_DESELECTED, (void *)&tag, nullptr);
        return;
      }
      case CTL_FRAMELIST_NOTIFY_SELECTED: {
        // Held in a local because the parent's handlers may destroy this group during the first
        // notification; the check that follows then does not touch the object.
        const uint32_t frame = m_frameId;
        const QuestTag tag = QuestTagOfEntryCode((uint32_t)(uintptr_t)n->a);
        // SELECT_ME goes ahead of SELECTED because the log window answers the latter by asking for
        // the selection, which is read through the selected group and then its selected entry.
        FrameNotifyParent(frame, QUEST_GROUP_NOTIFY_SELECT_ME, nullptr, nullptr);
        if (FrameIsValid(frame))
          FrameNotifyParent(frame, QUEST_GROUP_NOTIFY_SELECTED, (void *)&tag, nullptr);
        return;
      }
      case CTL_FRAMELIST_NOTIFY_ITEM: {
        // The list wraps an entry's own notification in its field a; the inner childCode is that
        // entry's item code, which the re-sort needs.
        const auto *item = (const FrameNotifyRec *)n->a;
        if (item && item->notifyId == QUEST_ENTRY_NOTIFY_NAME_CHANGED)
          if (uint32_t entries = Entries())
            CtlFrameListResortItem(entries, (uint32_t)item->childCode);
        return;
      }
      default:
        return;
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    // Both placements work on this one rectangle, so the header must go first: the entries fill
    // what it leaves over.
    FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
    if (uint32_t header = FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER))
      FrameMarginsPlace(header, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, nullptr);
    if (uint32_t entries = Entries(); entries && FrameIsShown(entries))
      FrameMarginsPlace(entries, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
  }

  void Measure(FrameMeasureRec *measure) const {
    if (!measure || !measure->desired)
      return;
    // A negative available height is treated as zero.
    FrameRect r = {0, 0, measure->availWidth, measure->availHeight > 0 ? measure->availHeight : 0};
    FramePoint used = {0, 0};
    if (uint32_t header = FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER))
      FrameMarginsMeasure(header,
                          FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, &r,
                          &used, nullptr);
    if (uint32_t entries = Entries(); entries && FrameIsShown(entries)) {
      FramePoint inner = {0, 0};
      FrameMarginsMeasure(entries,
                          FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, &r,
                          &inner, nullptr);
      // Widths take the maximum and heights add up: a header of 200 by 20 over entries of 180 by
      // 90 gives 200 by 110. A closed group skips this and measures 200 by 20.
      used.x = used.x > inner.x ? used.x : inner.x;
      used.y += inner.y;
    }
    *measure->desired = used;
  }

private:
  uint32_t Entries() const { return FrameGetChild(m_frameId, QUEST_GROUP_CHILD_ENTRIES); }

  void SetOpen(bool open) {
    if (uint32_t header = FrameGetChild(m_frameId, QUEST_GROUP_CHILD_HEADER)) {
      uint32_t shown = 0;
      FrameSendMessage(header, UI_GROUP_MSG_IS_OPEN, nullptr, &shown);
      // The header is told only if it shows something else, since the toggle usually comes from
      // the header itself.
      if ((shown != 0) != open)
        FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)open, nullptr);
    }
    if (uint32_t entries = Entries())
      FrameShow(entries, open);
    QuestGroupSetOpen(m_name.c_str(), open);
    // Showing or hiding the entries changes the group's measured height, so the layout has to be
    // redone.
    FrameRecalcLayout(m_frameId);
  }

  // Key of the remembered open state. The header was created with a pointer into this string, so
  // it must not be reassigned while the header exists.
  std::u16string m_name;
};

}  // namespace

// Asking also records: an unknown name is inserted as open, a known one keeps its value. Null
// shares the record of the empty name.
bool QuestGroupIsOpen(const char16_t *codedName) {
  return GroupStates().try_emplace(codedName ? codedName : u"", true).first->second;
}

void QuestGroupSetOpen(const char16_t *codedName, bool open) {
  GroupStates()[codedName ? codedName : u""] = open;
}

// The tests run in priority order, so a challenge flagged both CURRENT_MAP and GROUP_1 lands in
// group 0. The groupCode becomes the item code in the quest list and decides which quests share a
// group; the sortCode only orders the groups.
void QuestGroupOf(bool mission, uint32_t flags, const char16_t *groupText,
                  const char16_t *missionName, QuestGroupInfo *out) {
  groupText = QuestValidCoded(groupText);
  missionName = QuestValidCoded(missionName);
  // Text 1 stands in for a missing text.
  const char16_t *text = groupText ? groupText : TextEncodeId(1);
  if (mission || (flags & QUEST_FLAG_CURRENT_MAP)) {
    out->groupCode = 0;
    out->sortCode = 0;
    const char16_t *name = missionName ? missionName : TextEncodeId(1);
    TextEncodeIdArgsInto(&out->name, TEXT_MAP_GROUP, TEXT_PARAM_CODED_FIRST, name, 0u);
  } else if (flags & QUEST_FLAG_GROUP_1) {
    out->groupCode = 1;
    out->sortCode = 1;
    TextEncodeIdInto(&out->name, TEXT_GROUP_1);
  } else {
    const bool second = (flags & QUEST_FLAG_GROUP_2) != 0;
    // Challenges with the same text hash alike and so share a group; those without a usable text
    // all meet in one, titled with text 1.
    out->groupCode = StrHash(groupText ? groupText : u"");
    out->sortCode = second ? 2 : 3;
    TextEncodeIdArgsInto(&out->name, second ? TEXT_GROUP_2 : TEXT_OTHER_GROUP,
                         TEXT_PARAM_CODED_FIRST, text, 0u);
  }
}

// The tag must name a mission or a challenge; QUEST_TYPE_NONE has no group, so callers have to
// deal with it first, as CQuestList::Select does.
void QuestGroupOfTag(const QuestTag &tag, QuestGroupInfo *out) {
  switch (tag.questType) {
    case QUEST_TYPE_MISSION:
      QuestGroupOf(true, 0, nullptr, QuestMissionName(), out);
      return;
    case QUEST_TYPE_CHALLENGE: {
      // Zeroed so that a getter that fills nothing in leaves no flags and no text, which leads to
      // the group of sort code 3.
      CharCliChallengeText text = {};
      QuestSvc().challengeGetText(tag.challengeCode, &text);
      QuestGroupOf(false, text.flags, text.text2, QuestMissionName(), out);
      return;
    }
    default:
      ASSERT_ALWAYS("No valid case for switch variable 'questTag.questType'");
  }
}

int32_t QuestEntryGroupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Before the instance exists, creation included, messages fall through to UiCtlInstanceProc.
  if (hdr->param && *hdr->param) {
    auto *group = UiCtlInstance<CQuestEntryGroup>(hdr);
    const auto *tag = (const QuestTag *)param;
    switch (hdr->msgId) {
      case QUEST_GROUP_MSG_CLEAR_SELECTION:
        group->ClearSelection();
        return 1;
      case QUEST_GROUP_MSG_SELECT_FIRST:
        group->SelectFirst();
        return 1;
      case QUEST_GROUP_MSG_ADD:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          group->Add(*tag);
        return 1;
      case QUEST_GROUP_MSG_IS_EMPTY:
        ASSERT_MSG(extra, "isEmpty");
        if (extra)
          *(uint32_t *)extra = group->IsEmpty();
        return 1;
      case QUEST_GROUP_MSG_GET_NAME:
        ASSERT_MSG(extra, "name");
        if (extra)
          group->GetName((TArray<char16_t> *)extra);
        return 1;
      case QUEST_GROUP_MSG_GET_SELECTED:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = group->Selected();
        return 1;
      case QUEST_GROUP_MSG_GET_SORT:
        ASSERT_MSG(extra, "sortCode");
        if (extra)
          *(uint32_t *)extra = group->m_sortCode;
        return 1;
      case QUEST_GROUP_MSG_REMOVE:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          group->Remove(*tag);
        return 1;
      case QUEST_GROUP_MSG_SELECT:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          group->Select(*tag);
        return 1;
      case FRAME_MSG_MEASURE:
        group->Measure((FrameMeasureRec *)param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestEntryGroup>(hdr, param, extra);
}

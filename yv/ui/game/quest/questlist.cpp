// The quest list page: the groups of the log in a selectable list, ordered
// by sort code and name.
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Sorts quests into group frames, which it creates when the first quest of a group arrives and
// removes when the last one leaves. Requests come in through QuestListProc, pass to CQuestList and
// go on as messages to the group found under the quest's groupCode. Selections travel the other
// way: a group notifies the frame list, which wraps the notice as an item event, and OnChildNotify
// unwraps it and reports to the parent under a code of its own. The page stores no quest data;
// everything is asked of the frame list and the groups.
enum : uint32_t {
  STYLE_GROUPS = 0x380,
  NAME_CHARS = 100,
};
constexpr int32_t CHILD_GROUPS = 0;

// A group that does not answer sorts as 0, level with the current map's group.
uint32_t SortCode(uint32_t group) {
  uint32_t sort = 0;
  FrameSendMessage(group, QUEST_GROUP_MSG_GET_SORT, nullptr, &sort);
  return sort;
}

// Whether group a belongs after group b.
uint32_t GroupAfter(uint32_t a, uint32_t b) {
  const uint32_t sortA = SortCode(a), sortB = SortCode(b);
  // Sort codes decide first: a group with 3 goes after one with 1 whatever their names. Names only
  // separate equals, such as the many text-based groups that share 2 or 3.
  if (sortA != sortB)
    return sortA > sortB;
  TArray<char16_t> nameA(NAME_CHARS), nameB(NAME_CHARS);
  FrameSendMessage(a, QUEST_GROUP_MSG_GET_NAME, nullptr, &nameA);
  FrameSendMessage(b, QUEST_GROUP_MSG_GET_NAME, nullptr, &nameB);
  return StrCmp(nameA.Count() ? nameA.Ptr() : u"", nameB.Count() ? nameB.Ptr() : u"") > 0;
}

class CQuestList : public CUiWindow {
public:
  void OnCreate(void *) override {
    if (uint32_t groups = FrameCreate(m_frameId, STYLE_GROUPS, CHILD_GROUPS, CtlFrameListSelProc,
                                      nullptr, nullptr))
      CtlFrameListSetSortFunc(groups, GroupAfter);
  }

  void Add(const QuestTag &tag) {
    const uint32_t groups = Groups();
    if (!groups)
      return;
    QuestGroupInfo info;
    QuestGroupOfTag(tag, &info);
    // Quests with the same groupCode share a frame, so only the first of them creates the group.
    uint32_t group = CtlFrameListGetItemFrameId(groups, info.groupCode);
    if (!group) {
      // Points into the local info, which is enough because the group copies the name while it is
      // being created.
      const QuestGroupCreate create = {info.name.Ptr(), info.sortCode};
      group = CtlFrameListAddItem(groups, 0, info.groupCode, QuestEntryGroupProc, (void *)&create);
    }
    // A new group starts empty, so it gets its first quest by the same message as an existing one.
    if (group)
      FrameSendMessage(group, QUEST_GROUP_MSG_ADD, (void *)&tag, nullptr);
  }

  // Stays at QUEST_TYPE_NONE when no group is selected or the group does not answer.
  QuestTag Selected() const {
    QuestTag tag = {QUEST_TYPE_NONE, (uint32_t)-1};
    uint32_t code = 0;
    const uint32_t groups = Groups();
    if (groups && CtlFrameListGetSelection(groups, &code))
      FrameSendMessage(CtlFrameListGetItemFrameId(groups, code), QUEST_GROUP_MSG_GET_SELECTED,
                       nullptr, &tag);
    return tag;
  }

  void Remove(const QuestTag &tag) {
    const uint32_t groups = Groups();
    if (!groups)
      return;
    // The codes are collected before anything is removed, because taking items out during the walk
    // would pull away the item the next step starts from.
    TArray<uint32_t> codes(8);
    for (uint32_t frame = 0, code = 0;;) {
      const uint32_t relation = frame ? CTL_FRAMELIST_NEXT : CTL_FRAMELIST_FIRST;
      // The code is both input and output: the previous item's code goes in as the reference and
      // the next one's comes out. A zero frame ends the walk.
      CtlFrameListGetRelativeItem(groups, relation, code, &frame, &code);
      if (!frame)
        break;
      codes.Add(code);
    }
    for (uint32_t i = 0; i < codes.Count(); ++i) {
      // Looked up again by code, since notifications from an earlier removal may have taken this
      // group away.
      const uint32_t group = CtlFrameListGetItemFrameId(groups, codes[i]);
      if (!group)
        continue;
      // Every group is asked, rather than the one QuestGroupOfTag would name now, so the entry is
      // found even if the flags or text that chose its group have changed since.
      FrameSendMessage(group, QUEST_GROUP_MSG_REMOVE, (void *)&tag, nullptr);
      uint32_t empty = 0;
      FrameSendMessage(group, QUEST_GROUP_MSG_IS_EMPTY, nullptr, &empty);
      if (empty && CtlFrameListGetItemFrameId(groups, codes[i]))
        CtlFrameListRemoveItem(groups, codes[i]);
    }
  }

  void Select(const QuestTag &tag) {
    const uint32_t groups = Groups();
    if (!groups)
      return;
    // Handled ahead of QuestGroupOfTag, which asserts on a tag without a quest.
    if (tag.questType == QUEST_TYPE_NONE) {
      CtlFrameListClearSelection(groups);
      return;
    }
    QuestGroupInfo info;
    QuestGroupOfTag(tag, &info);
    const uint32_t group = CtlFrameListGetItemFrameId(groups, info.groupCode);
    // The character client may name a quest the log never heard of.
    if (!group) {
      LogMsgA(2, "quest log: no group for quest %u/%u, not selected", tag.questType,
              tag.challengeCode);
      return;
    }
    FrameSendMessage(group, QUEST_GROUP_MSG_SELECT, (void *)&tag, nullptr);
  }

  void OnChildNotify(const FrameNotifyRec *n) override {
    if (!n || n->childCode != CHILD_GROUPS || n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->a)
      return;
    // Two notifications are nested here: the outer one is the frame list's, the inner one the
    // group's, whose childCode is the groupCode.
    const auto *item = (const FrameNotifyRec *)n->a;
    switch (item->notifyId) {
      case QUEST_GROUP_NOTIFY_DESELECTED:
        // The tag pointer is passed on as received. It refers to a local of the group and is valid
        // only while this notification runs.
        FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_DESELECTED, item->a, nullptr);
        return;
      case QUEST_GROUP_NOTIFY_SELECTED:
        FrameNotifyParent(m_frameId, QUEST_LIST_NOTIFY_SELECTED, item->a, nullptr);
        return;
      case QUEST_GROUP_NOTIFY_NAME_CHANGED:
        // The names break ties in the sort order, so a changed name can move the group.
        if (uint32_t groups = Groups())
          CtlFrameListResortItem(groups, (uint32_t)item->childCode);
        return;
      default:
        return;
    }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (uint32_t groups = Groups(); groups && layout)
      FrameSetRect(groups, {0, 0}, {layout->clientWidth, layout->clientHeight});
  }

  // Reports the size the inner list wants, from which the log window decides how much of its
  // height to give the page.
  void OnMeasure(FrameMeasureRec *measure) override {
    if (uint32_t groups = Groups(); groups && measure && measure->desired)
      FrameMeasure(measure->desired, groups, {measure->availWidth, measure->availHeight});
  }

private:
  // Gives 0 when the list could not be created, so callers check before use.
  uint32_t Groups() const { return FrameGetChild(m_frameId, CHILD_GROUPS); }
};

}  // namespace

int32_t QuestListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Without an instance no request can be served, and the message goes to the default handling
  // below.
  if (hdr->param && *hdr->param) {
    auto *list = UiCtlInstance<CQuestList>(hdr);
    const auto *tag = (const QuestTag *)param;
    switch (hdr->msgId) {
      case QUEST_LIST_MSG_ADD:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          list->Add(*tag);
        return 1;
      case QUEST_LIST_MSG_GET_SELECTED:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = list->Selected();
        return 1;
      case QUEST_LIST_MSG_REMOVE:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          list->Remove(*tag);
        return 1;
      case QUEST_LIST_MSG_SELECT:
        ASSERT_MSG(tag, "questTag");
        if (tag)
          list->Select(*tag);
        return 1;
      case FRAME_MSG_MEASURE:
        // The list's own size, not the default's.
        list->OnMeasure((FrameMeasureRec *)param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestList>(hdr, param, extra);
}

// The details page of the current mission's objectives: one task line per
// quest-info entry, kept up to date as the server adds, completes and
// rewords them.
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frplace.h"
#include "yv/char/cli/ccchal.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/game/quest/quest_internal.h"
#include "yv/ui/uiwindow.h"

namespace {

// Shows the current mission's objectives as a list of task lines inside a view. OnCreate reads the
// entries known so far from the quest services and then registers for the messages that add,
// complete or reword one. QuestMissionPageProc passes those messages on to the page and leaves
// what it does not handle to the shared instance procedure. The objective id doubles as the item
// code in the list, which is how a later message finds its line.
enum : uint32_t {
  STYLE_VIEW = 0x300,
  INFO_BULLET = 0x1,
};

// Each message here needs its case in QuestMissionPageProc; the two have to be changed together.
const uint32_t UI_MESSAGES[] = {UI_MSG_CHAR_QUEST_INFO_ADDED, UI_MSG_CHAR_QUEST_INFO_DONE,
                                UI_MSG_CHAR_QUEST_INFO_TEXT};

// Keeps no copy of the objectives: the view, the list and the lines are looked up by id at each
// use, and a lookup that fails gives 0.
class CQuestMissionPage : public CUiWindow {
public:
  void OnCreate(void *) override {
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    FrameCreate(m_frameId, STYLE_VIEW, QUEST_MISSION_CHILD_VIEW, UiCtlViewProc, (void *)&page, nullptr);
    const QuestServices &svc = QuestSvc();
    uint32_t cursor = 0;
    // The cursor starts at 0 and is moved on by the service; CHAR_CHALLENGE_NONE ends the walk.
    for (uint32_t id; (id = svc.questInfoEnum(&cursor)) != CHAR_CHALLENGE_NONE;) {
      // Reset for each entry, so an entry without text cannot inherit the previous one's.
      const char16_t *text = nullptr;
      uint32_t value = 0;
      svc.questInfoGet(id, &text, &value);
      Add(id, text, value);
    }
    for (uint32_t msg : UI_MESSAGES)
      FrameRegisterMessage(m_frameId, msg);
  }

  void Add(uint32_t id, const char16_t *text, uint32_t value) {
    const uint32_t tasks = Tasks();
    // The server's text may be missing or broken, and an id may come twice:
    // neither makes a line.
    text = QuestValidCoded(text);
    if (!tasks || !text || CtlFrameListGetItemFrameId(tasks, id))
      return;
    // An objective may already be done when it is first seen, so its line starts in the finished
    // look.
    const QuestTaskCreate create = {text, (value & CHAR_QUEST_INFO_DONE) != 0};
    // Bit 0 of the value picks the style: 1 gives style 0 with a bullet, 0 gives
    // QUEST_TASK_STYLE_NO_BULLET.
    CtlFrameListAddItem(tasks, value & INFO_BULLET ? 0u : (uint32_t)QUEST_TASK_STYLE_NO_BULLET, id,
                        QuestTaskProc, (void *)&create);
  }

  void Completed(uint32_t id) {
    if (uint32_t task = Task(id))
      FrameSendMessage(task, QUEST_TASK_MSG_SET_COMPLETED, (void *)1, nullptr);
  }

  // The message brings only the id, so the text is fetched again from the services. Missing or
  // broken text leaves the old line standing, and an unknown id does nothing.
  void Reworded(uint32_t id) {
    const uint32_t task = Task(id);
    if (!task)
      return;
    const char16_t *text = nullptr;
    uint32_t value = 0;
    QuestSvc().questInfoGet(id, &text, &value);
    if ((text = QuestValidCoded(text)) != nullptr)
      FrameSendMessage(task, QUEST_TASK_MSG_SET_TEXT, (void *)text, nullptr);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (uint32_t view = View(); view && layout) {
      FramePoint size;
      FrameMeasure(&size, view, {layout->clientWidth, layout->clientHeight});
      // The y axis runs upward, so this holds the view to the top edge: with a client height of
      // 300 and a view of 120 it sits at y 180. A view of 400 gets y -100 and runs out at the
      // bottom.
      FrameSetRect(view, {0, layout->clientHeight - size.y}, size);
    }
  }

  // The page asks for just the size its view wants, the same measurement OnLayout uses to place
  // it.
  void Measure(FrameMeasureRec *measure) const {
    if (uint32_t view = View(); view && measure && measure->desired)
      FrameMeasure(measure->desired, view, {measure->availWidth, measure->availHeight});
  }

private:
  uint32_t View() const { return FrameGetChild(m_frameId, QUEST_MISSION_CHILD_VIEW); }
  uint32_t Tasks() const {
    const uint32_t view = View();
    return view ? CtlViewGetPage(view) : 0;
  }
  uint32_t Task(uint32_t id) const {
    const uint32_t tasks = Tasks();
    return tasks ? CtlFrameListGetItemFrameId(tasks, id) : 0;
  }
};

}  // namespace

int32_t QuestMissionPageProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Until the frame has an instance there is no page to call, so such messages go straight to the
  // shared procedure.
  if (hdr->param && *hdr->param) {
    auto *page = UiCtlInstance<CQuestMissionPage>(hdr);
    switch (hdr->msgId) {
      case QUEST_PAGE_MSG_GET_TAG:
        ASSERT_MSG(extra, "questTag");
        if (extra)
          *(QuestTag *)extra = {QUEST_TYPE_MISSION, (uint32_t)-1};
        // The mission is no challenge, so its tag has -1 in place of a challenge code.
        return 1;
      case UI_MSG_CHAR_QUEST_INFO_ADDED:
        if (const auto *info = (const CharCliQuestInfoNotice *)param)
          page->Add(info->id, info->text, info->value);
        return 1;
      case UI_MSG_CHAR_QUEST_INFO_DONE:
        if (param)
          page->Completed(*(const uint32_t *)param);
        return 1;
      case UI_MSG_CHAR_QUEST_INFO_TEXT:
        if (param)
          page->Reworded(*(const uint32_t *)param);
        return 1;
      case FRAME_MSG_MEASURE:
        page->Measure((FrameMeasureRec *)param);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestMissionPage>(hdr, param, extra);
}

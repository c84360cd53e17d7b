// One task line of a details page: a bullet and the task's text, grey
// once the task is done.
#include "engine/controls/ctlml.h"
#include "engine/frame/frplace.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/quest/quest.h"
#include "yv/ui/uiwindow.h"

namespace {

// Makes one task line out of a text child and an optional bullet child. SetCompleted and SetText
// pass their values on to the children, and Place works out the line's size for both measuring and
// layout, so the two cannot disagree. QuestTaskProc turns frame messages into these calls and also
// reports the current colour and format to whoever asks for the look.
enum : uint32_t {
  STYLE_TEXT = 0x300,
  BULLET_MSG_SET = 74,
};

class CQuestTask : public CUiWindow {
public:
  // The children are made first because SetCompleted and SetText look them up by id and skip one
  // that is not there.
  void OnCreate(void *createParam) override {
    const auto *create = (const QuestTaskCreate *)createParam;
    ASSERT_MSG(create, "msg.createParam");
    FrameCreate(m_frameId, STYLE_TEXT, QUEST_TASK_CHILD_TEXT, CtlTextMlProc, nullptr, nullptr);
    // Without a bullet frame, Place counts the bullet as 0 by 0 and the text takes the full width.
    if (!FrameTestStyles(m_frameId, QUEST_TASK_STYLE_NO_BULLET))
      FrameCreate(m_frameId, 0, QUEST_TASK_CHILD_BULLET, UiCtlBulletProc, nullptr, nullptr);
    if (!create)
      return;
    SetCompleted(create->completed != 0);
    SetText(create->codedText);
  }

  // Works in both directions, so a finished task can be reopened. The colour and format are also
  // kept in the fields, where QUEST_TASK_MSG_GET_LOOK reads them.
  void SetCompleted(bool completed) {
    m_color = completed ? QUEST_COLOR_TASK_DONE : QUEST_COLOR_TASK_OPEN;
    m_format = completed ? (uint32_t)QUEST_FORMAT_TASK_DONE : 0u;
    if (uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT)) {
      CtlTextMlSetColor(text, m_color);
      CtlTextMlSetFormat(text, m_format);
    }
    if (uint32_t bullet = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET))
      FrameSendMessage(bullet, BULLET_MSG_SET, (void *)(uintptr_t)completed, nullptr);
  }

  // The text must be neither null nor empty; callers check it beforehand, as the mission page
  // does.
  void SetText(const char16_t *coded) {
    ASSERT_MSG(coded && coded[0], "codedText && codedText[0]");
    if (uint32_t text = FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT))
      CtlTextMlSetCodedText(text, coded);
  }

  // The bullet at the top left; the text to its right, centred on the
  // bullet's height when it is the shorter.
  FramePoint Place(float width, bool apply) const {
    FramePoint bullet = {0, 0}, text = {0, 0};
    const uint32_t bulletFrame = FrameGetChild(m_frameId, QUEST_TASK_CHILD_BULLET);
    const uint32_t textFrame = FrameGetChild(m_frameId, QUEST_TASK_CHILD_TEXT);
    if (bulletFrame)
      FrameMeasure(&bullet, bulletFrame, {width, 0});
    // Never below 1, even when the bullet fills the line: a width of 10 with a bullet 16 wide
    // still measures the text at 1.
    const float textWidth = width - bullet.x > 1 ? width - bullet.x : 1;
    if (textFrame)
      FrameMeasure(&text, textFrame, {textWidth, 0});
    // The taller child sets the height. With a bullet 16 high and a text 12 high the line is 16
    // and the text sits at y 2; with a text 40 high the line is 40, the bullet sits at y 24 and
    // the text at 0.
    const float height = bullet.y > text.y ? bullet.y : text.y;
    if (apply) {
      // Top left; the frame system's y runs upward.
      if (bulletFrame)
        FrameSetRect(bulletFrame, {0, height - bullet.y}, bullet);
      if (textFrame)
        FrameSetRect(textFrame, {bullet.x, (height - text.y) / 2}, {textWidth, text.y});
    }
    // The offered width is returned unchanged; only the height depends on the content.
    return {width, height};
  }

  uint32_t m_color = 0;
  uint32_t m_format = 0;
};

}  // namespace

int32_t QuestTaskProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->param && *hdr->param) {
    auto *task = UiCtlInstance<CQuestTask>(hdr);
    switch (hdr->msgId) {
      case QUEST_TASK_MSG_SET_COMPLETED:
        // The parameter is a flag, not an address: anything but null means completed.
        task->SetCompleted(param != nullptr);
        return 1;
      case QUEST_TASK_MSG_SET_TEXT:
        task->SetText((const char16_t *)param);
        return 1;
      case QUEST_TASK_MSG_GET_LOOK:
        // The caller provides room for two values, the colour first and then the format.
        if (extra) {
          ((uint32_t *)extra)[0] = task->m_color;
          ((uint32_t *)extra)[1] = task->m_format;
        }
        return 1;
      case FRAME_MSG_GET_INSETS:
        if (extra)
          *(FrameRect *)extra = {0, 1, 0, 1};
        return 1;
      case FRAME_MSG_LAYOUT:
        // Only the width is taken from the layout; the height comes from the children again.
        if (const auto *layout = (const FrameLayoutRec *)param)
          task->Place(layout->clientWidth, true);
        return 1;
      case FRAME_MSG_MEASURE:
        if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired)
          *measure->desired = task->Place(measure->availWidth, false);
        return 1;
      default:
        break;
    }
  }
  return UiCtlInstanceProc<CQuestTask>(hdr, param, extra);
}

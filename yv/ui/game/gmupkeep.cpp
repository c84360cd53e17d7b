// The upkeep info tooltip: three lines under the game's tooltip frame.
#include "yv/ui/game/gmupkeep.h"

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/agentview/avapi.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmskeffect.h"

namespace {

// Layout and measuring share PLACE, so the size asked for matches the way the lines are then
// placed. LINES must agree with the codes that Create gives its children, which run from 0 to 2.
enum : uint32_t {
  LINE_STYLE = 0x300,
  LINES = 3,
  PLACE = FRAME_MARGINS_USE_HEIGHT | FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT,
  NAME_COLOR = 0xFFFFFF80,
  LINE_COLOR = 0xFFFFFFFF,
  AGENT_TYPE_CHARACTER = 219,
  CLASS_FLAG_TOOLTIP = 0x20,
  TEXT_NONE = 1,
};

void Line(uint32_t tip, int32_t code, uint32_t color, const char16_t *coded) {
  const uint32_t text = FrameCreate(tip, LINE_STYLE, code, CtlTextProc, nullptr, nullptr);
  CtlTextSetColor(text, color);
  CtlTextSetLayoutParam(text, 0);
  CtlTextSetCodedText(text, coded);
}

// The message parameter points to the create argument, which is itself a pointer to the record,
// hence the double indirection. Without a record the tooltip stays empty.
void Create(const FrameMsgHdr *hdr, void *param) {
  const auto *rec = param ? *(const GmEffectUpkeepTipCreate **)param : nullptr;
  ASSERT_MSG(rec, "msg.createParam");
  if (!rec)
    return;
  // The skill comes from the server's buff record.
  const uint32_t skillName = rec->skill < SKILLS ? ConstSkillGet(rec->skill)->name : TEXT_NONE;
  Line(hdr->frameId, 0, NAME_COLOR, TextEncodeId(skillName));
  // Only a character is asked for its name. An agent of another type, or one whose type cannot be
  // found, gets the fixed text.
  const char16_t *keeper = AvGetType(rec->targetAgent) == AGENT_TYPE_CHARACTER
                               ? CharCliAgentGetName(rec->targetAgent)
                               : TextEncodeId(GM_UPKEEP_TEXT_NOT_A_CHARACTER);
  Line(hdr->frameId, 1, LINE_COLOR, keeper);
  Line(hdr->frameId, 2, LINE_COLOR, TextEncodeId(GM_UPKEEP_TEXT_FOOTER));
  // Sets no mouse flag and clears all of them, so the tooltip does not take the mouse from what
  // lies under it.
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
}

}  // namespace

// The messages handled here still go on to FrameDefProc, except the class query, which is answered
// through the tip class.
int32_t GmUpkeepInfoProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY: {
      auto *query = (FrameBaseClassQuery *)param;
      *query->baseFlags |= CLASS_FLAG_TOOLTIP;
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    }
    case FRAME_MSG_CREATE:
      Create(hdr, param);
      break;
    case FRAME_MSG_LAYOUT:
      if (const auto *layout = (const FrameLayoutRec *)param) {
        // One set of margins serves all three lines: each placement takes its height off the top,
        // and the next line goes into what is left.
        FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
        for (int32_t code = 0; code < (int32_t)LINES; ++code)
          if (uint32_t line = FrameGetChild(hdr->frameId, code))
            FrameMarginsPlace(line, PLACE, &margins, nullptr);
      }
      break;
    case FRAME_MSG_MEASURE:
      // Runs the same stacking as the layout, but within the space on offer, and gathers the
      // extent of the lines in used. A line that does not exist adds nothing.
      if (auto *measure = (FrameMeasureRec *)param; measure && measure->desired) {
        FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
        FramePoint used = {0, 0};
        for (int32_t code = 0; code < (int32_t)LINES; ++code)
          if (uint32_t line = FrameGetChild(hdr->frameId, code))
            FrameMarginsMeasure(line, PLACE, &margins, &used, nullptr);
        *measure->desired = used;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

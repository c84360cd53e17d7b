#include "yv/ui/char/uichinfo.h"

#include <algorithm>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/str.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccdata.h"
#include "yv/const/const.h"
#include "yv/const/programmer/programmer.h"
#include "yv/ui/char/uichhost.h"
#include "yv/ui/char/uichsummary.h"
#include "yv/ui/uiwindow.h"

namespace {

enum : int32_t {
  CHILD_CAMPAIGN = 0,
  CHILD_LEVEL = 1,
  CHILD_LOCATION = 2,
  CHILD_NAME = 3,
  CHILD_PROFESSIONS = 4,
  CHILD_INVALID = 5,
  CHILD_KIND = 6,
};

// The lines top to bottom, also the order they are made in.
constexpr int32_t LINES[] = {CHILD_NAME,     CHILD_PROFESSIONS, CHILD_KIND,   CHILD_CAMPAIGN,
                             CHILD_LEVEL,    CHILD_LOCATION,    CHILD_INVALID};

enum : uint32_t {
  TEXT_NAME = 8,
  TEXT_NONE = 3,
  TEXT_SUFFIX_MALE = 10,
  TEXT_SUFFIX_FEMALE = 11,
  TEXT_LOCATION = 455,
  TEXT_ROLEPLAY = 456,
  TEXT_PVP = 457,
  TEXT_LEVEL = 458,
  TEXT_INVALID = 460,
  TEXT_GUILD_HALL = 511,
  TEXT_TWO_PROFESSIONS = 767,
  PROFESSIONS = 11,
  MARGIN = 15,
  MIN_WIDTH = 256,
  MIN_HEIGHT = 140,
  LINE_PLACE = 276,  // top, fill width, use height
};

class CCharInfo : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    for (int32_t code : LINES) {
      uint32_t text = FrameCreate(m_frameId, code == CHILD_INVALID ? 0 : 0x300, code, CtlTextProc,
                                  nullptr, nullptr);
      if (code == CHILD_NAME)
        FrameSetTextStyle(text, 8);
    }
    Update((const char16_t *)createParam);
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (layout->clientWidth == 0 || layout->clientHeight == 0)
      return;
    FrameRect margins = {0, 0, layout->clientWidth, layout->clientHeight};
    FrameMarginsShrink((float)MARGIN, FRAME_MARGINS_LEFT, &margins);
    float half = FrameGetFontHeight(m_frameId) / 2;
    for (int32_t code : LINES) {
      uint32_t child = FrameGetChild(m_frameId, code);
      if (!child || !FrameIsShown(child))
        continue;
      FrameMarginsShrink(half, FRAME_MARGINS_TOP, &margins);
      FrameMarginsPlace(child, LINE_PLACE, &margins, nullptr);
    }
  }

  void OnMeasure(FrameMeasureRec *measure) override {
    FrameRect margins = {0, 0, measure->availWidth, measure->availHeight};
    FramePoint needed = {0, 0};
    float half = FrameGetFontHeight(m_frameId) / 2;
    for (int32_t code : LINES) {
      uint32_t child = FrameGetChild(m_frameId, code);
      if (!child || !FrameIsShown(child))
        continue;
      FrameMarginsReserve(half, FRAME_MARGINS_TOP, &margins, &needed);
      FrameMarginsMeasure(child, LINE_PLACE, &margins, &needed, nullptr);
    }
    FrameMarginsReserve(half, FRAME_MARGINS_TOP, &margins, &needed);
    measure->desired->x = std::max(needed.x + (float)MARGIN, (float)MIN_WIDTH);
    measure->desired->y = std::max(needed.y, (float)MIN_HEIGHT);
  }

  int32_t Control(uint32_t msgId, void *param, void *extra) {
    switch (msgId) {
      case CHAR_INFO_MSG_GET_CHAPTER:
        ASSERT_MSG(extra, "chapter");
        *(int32_t *)extra = m_chapter;
        return 1;
      case CHAR_INFO_MSG_GET_IS_PVP:
        ASSERT_MSG(extra, "isPvp");
        *(uint32_t *)extra = m_summaryFlags & 1;
        return 1;
      case CHAR_INFO_MSG_GET_PROF_PRIMARY:
        ASSERT_MSG(extra, "profPrimary");
        *(uint32_t *)extra = m_profPrimary;
        return 1;
      case CHAR_INFO_MSG_GET_PROF_SECONDARY:
        ASSERT_MSG(extra, "profSecondary");
        *(uint32_t *)extra = m_profSecondary;
        return 1;
      case CHAR_INFO_MSG_GET_VALID:
        ASSERT_MSG(extra, "summaryIsValid");
        *(uint32_t *)extra = (m_summaryFlags >> 1) & 1;
        return 1;
      case CHAR_INFO_MSG_UPDATE:
        Update((const char16_t *)param);
        return 1;
    }
    return 0;
  }

private:
  void SetLine(int32_t code, const char16_t *coded) {
    if (uint32_t child = FrameGetChild(m_frameId, code))
      CtlTextSetCodedText(child, coded);
  }
  void Show(int32_t code, bool show) {
    if (uint32_t child = FrameGetChild(m_frameId, code))
      FrameShow(child, show);
  }
  void Update(const char16_t *name);

  char16_t m_characterName[GC_CHARACTER_CHARS] = {};
  int32_t m_chapter = -1;
  uint32_t m_summaryFlags = 0;
  uint32_t m_profPrimary = PROFESSIONS;
  uint32_t m_profSecondary = PROFESSIONS;
};

void CCharInfo::Update(const char16_t *name) {
  StrCopy(m_characterName, name ? name : u"", GC_CHARACTER_CHARS);
  GcCharacterSummary info;
  UiCharHostGet()->getCharacterSummary(m_characterName, &info);
  // The login client copies zeros for a name it does not know: that shows
  // as an invalid summary rather than stopping the program.
  UiCharSummary summary;
  uint32_t updated = 0;
  uint32_t bytes = info.bytes <= GC_SUMMARY_DATA_BYTES ? info.bytes : 0;
  bool valid = !StrCmp(m_characterName, info.name, GC_CHARACTER_CHARS) &&
               UiCharSummaryDecode(&summary, bytes, info.data, &updated) && !updated;

  uint32_t sex = CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_SEX, summary.appearance);
  uint32_t suffix = sex == 0 ? TEXT_SUFFIX_FEMALE : TEXT_SUFFIX_MALE;
  auto withSuffix = [suffix](const char16_t *coded) { return TextConcatId(coded, suffix); };

  SetLine(CHILD_NAME, TextEncodeIdArgs(TEXT_NAME, 7, m_characterName, 0));
  for (int32_t code : {CHILD_CAMPAIGN, CHILD_LEVEL, CHILD_LOCATION, CHILD_PROFESSIONS, CHILD_KIND})
    Show(code, valid);
  Show(CHILD_INVALID, !valid);

  if (!valid) {
    m_chapter = -1;
    m_profPrimary = m_profSecondary = PROFESSIONS;
    m_summaryFlags = 0;
    SetLine(CHILD_INVALID, withSuffix(TextEncodeId(TEXT_INVALID)));
    return;
  }

  m_chapter = (int32_t)summary.chapter;
  m_profPrimary = UiCharSummaryGetProfession(&summary);
  m_profSecondary = summary.secondaryProfession;
  m_summaryFlags = (summary.isPvp ? 1 : 0) + 2 + (summary.extraItemsVisible ? 4 : 0);

  uint32_t place = 0;
  if (UiCharSummaryHasGuildHall(&summary))
    place = TEXT_GUILD_HALL;
  else if (summary.mapId)
    place = UiCharHostGet()->mapWord(summary.mapId, UI_CHAR_MAP_WORD_NAME);
  if (place) {
    const char16_t *placeText = TextEncodeId(place);
    SetLine(CHILD_LOCATION, withSuffix(TextEncodeIdArgs(TEXT_LOCATION, 10, placeText, 0)));
  }

  if (summary.isPvp) {
    SetLine(CHILD_KIND, withSuffix(TextEncodeId(TEXT_PVP)));
    Show(CHILD_CAMPAIGN, false);
  } else {
    SetLine(CHILD_KIND, withSuffix(TextEncodeId(TEXT_ROLEPLAY)));
    if (summary.chapter >= 1 && summary.chapter <= 5)
      SetLine(CHILD_CAMPAIGN, withSuffix(TextEncodeId(ConstChapterGetGroupName(summary.chapter))));
  }

  SetLine(CHILD_LEVEL, withSuffix(TextEncodeIdArgs(TEXT_LEVEL, 1, summary.level, 0)));

  uint32_t primary = m_profPrimary < PROFESSIONS ? m_profPrimary : 0;
  uint32_t secondary = m_profSecondary < PROFESSIONS ? m_profSecondary : 0;
  const char16_t *professions;
  if (secondary) {
    const char16_t *first = TextEncodeId(ConstCharGetProfessionName(primary));
    const char16_t *second = TextEncodeId(ConstCharGetProfessionName(secondary));
    professions = TextEncodeIdArgs(TEXT_TWO_PROFESSIONS, 10, first, 11, second, 0);
  } else if (primary) {
    professions = TextEncodeId(ConstCharGetProfessionName(primary));
  } else {
    professions = TextEncodeId(TEXT_NONE);
  }
  SetLine(CHILD_PROFESSIONS, withSuffix(professions));
}

}  // namespace

int32_t CharInfoProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId >= CHAR_INFO_MSG_GET_CHAPTER && hdr->msgId <= CHAR_INFO_MSG_UPDATE &&
      hdr->param && *hdr->param)
    return UiCtlInstance<CCharInfo>(hdr)->Control(hdr->msgId, param, extra);
  return UiCtlInstanceProc<CCharInfo>(hdr, param, extra);
}

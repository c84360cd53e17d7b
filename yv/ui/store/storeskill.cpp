// The skill list of a record that sells the skills of a chapter: the
// chapter's skills by profession, two to a row with icon and name, each
// profession's names sorted once all of them are decoded.
#include <algorithm>
#include <cstring>

#include "base/rtl/array.h"
#include "base/rtl/file.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlframelist.h"
#include "engine/controls/ctltext.h"
#include "engine/controls/ctlview.h"
#include "engine/frame/frcontent.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccquery.h"
#include "yv/const/constskill.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/store/storeentry_internal.h"
#include "yv/ui/uiapi.h"
#include "yv/ui/uiwindow.h"

namespace {

// CHAPTERS and PROFESSIONS size the list's tables and bound the keys it accepts. Either bit of
// SKILL_SKIP_FLAGS keeps a skill out of the list. NAME_CHARS is the limit given to StrCopy, so the
// name in StoreSkillEntry must hold that many characters.
enum : uint32_t {
  CHAPTERS = 6,
  PROFESSIONS = 11,
  STYLE_VIEW = 0x20300,
  TEXT_TITLE = 353,
  COLOR_TITLE = 0xFFFFEAB8,
  COLOR_ELITE = 0xFFE6B932,
  COLOR_NAME = 0xFFF0F0F0,
  TEXT_STYLE_HEADER = 8,
  TITLE_LAYOUT = 16,
  SKILL_SKIP_FLAGS = 0x80000 | 0x2000000,
  SKILL_ELITE = 0x4,
  NAME_CHARS = 128,
};

constexpr float ICON = 32;
// The icons' overlays: cells of 56 x 56 on one sheet, 0 over every icon
// and 2 over an elite skill's as well.
constexpr uint32_t OVERLAY_ART = 200725;
constexpr float OVERLAY_CELL = 56;

// Indexed by profession number, in the same order as the second index of the skill tables.
const uint32_t PROFESSION_TEXT[PROFESSIONS] = {57818, 2041, 2042, 2043, 2044, 2045,
                                               2046,  2047, 2048, 31548, 31549};

// What one store record covers: professions 0 up to but not including the given number, in one
// chapter. With withCore set, the skills of chapter 0 are listed as well, filed under that
// chapter.
struct Scope {
  uint32_t record, chapter, professions;
  bool withCore;
};
// Each chapter must stay below CHAPTERS and each profession count at or below PROFESSIONS, because
// Collect indexes its tables with them unchecked.
const Scope SCOPES[] = {
    {27, 1, 7, true},   {28, 2, 9, true},   {29, 3, 11, true},  {49, 0, 7, false},
    {50, 1, 7, false},  {51, 2, 9, false},  {52, 3, 11, false}, {53, 4, 11, false},
};

// Packs a name request into 32 bits: chapter in the top 8, profession in the next 8, skill id in
// the low 16. Chapter 1, profession 2, skill 300 gives 0x0102012C. OnDecodedText takes it apart
// again.
uint32_t Key(uint32_t chapter, uint32_t profession, uint32_t skillId) {
  return chapter << 24 | profession << 16 | skillId;
}

// Fill builds headers and empty rows for a record and requests the skill names. Each name comes
// back through OnDecodedText, and once a profession has all of its names it is sorted and Refresh
// sends the entries to the rows. Items in the view are addressed by a running code, so Collect and
// Refresh have to count them alike.
class CStoreSkillList : public CUiWindow {
public:
  void OnCreate(void *) override {
    const CtlViewPage page = {0, CtlFrameListProc, nullptr};
    // The view is child 0 and the title child 1; View and OnLayout find them by these codes.
    FrameCreate(m_frameId, STYLE_VIEW, 0, UiCtlViewProc, (void *)&page, nullptr);
    if (uint32_t title = FrameCreate(m_frameId, 0x300, 1, CtlTextProc, nullptr, nullptr)) {
      CtlTextSetCodedText(title, TextEncodeId(TEXT_TITLE));
      CtlTextSetColor(title, COLOR_TITLE);
      CtlTextSetLayoutParam(title, TITLE_LAYOUT);
      FrameSetTextStyle(title, TEXT_STYLE_HEADER);
    }
  }
  void OnDestroy() override { Reset(); }

  uint32_t View() const { return FrameGetChild(m_frameId, 0); }

  // Clears only the list's own records. The items in the view are removed separately by Fill, and
  // the two must go together because rowCount restarts at code 0.
  void Reset() {
    rowCount = 0;
    for (uint32_t c = 0; c < CHAPTERS; ++c)
      for (uint32_t p = 0; p < PROFESSIONS; ++p) {
        skills[c][p].Clear();
        professionListed[c][p] = 0;
      }
  }

  // Reports the number of core skills in counts[0] and of the chapter's own in counts[1]. The old
  // content is dropped before the record is looked up, so a record that sells no skills leaves an
  // empty list and two zeros.
  void Fill(uint32_t record, uint32_t counts[2]) {
    counts[0] = counts[1] = 0;
    if (uint32_t view = View())
      CtlFrameListClear(view);
    Reset();
    uint32_t chapter = 0, professions = 0;
    bool withCore = false;
    if (!StoreSkillRecordScope(record, &chapter, &professions, &withCore))
      return;
    // Professions are added in rising order, the order in which Refresh later recounts the item
    // codes.
    for (uint32_t p = 0; p < professions; ++p)
      counts[1] += Collect(chapter, p, withCore, &counts[0]);
  }

  // Appends the skills of (from, p) filed under chapter; their number.
  uint32_t Append(uint32_t chapter, uint32_t from, uint32_t p) {
    uint32_t added = 0, cursor = 0, id = 0;
    while (CharCliSkillEnumByChapterProfession(from, p, &cursor, &id)) {
      const ConstSkill *skill = ConstSkillGet(id);
      // The id shares a key with chapter and profession and has only 16 bits there, so ids from
      // 0xFFFF up are left out.
      if (!skill || (skill->flags & SKILL_SKIP_FLAGS) || id >= 0xFFFF)
        continue;
      // The zeroed entry has an empty name, which marks it as still waiting for its text.
      StoreSkillEntry entry = {};
      entry.chapter = chapter;
      entry.profession = p;
      entry.skillId = id;
      skills[chapter][p].Add(entry);
      ++added;
    }
    return added;
  }

  // Adds one profession: its header, then its rows, then the name requests. With 3 core and 4 own
  // skills starting at code 0, the header is item 0, the seven entries take rows 1 to 4, coreCount
  // grows by 3 and the result is 4.
  uint32_t Collect(uint32_t chapter, uint32_t p, bool withCore, uint32_t *coreCount) {
    const uint32_t view = View();
    if (!view)
      return 0;
    const uint32_t header = rowCount++;
    CtlFrameListAddItem(view, 0, header, StoreSkillProfessionProc, (void *)(uintptr_t)p);
    // Set even if the header is hidden below, since a hidden header still uses up an item code
    // that Refresh must count.
    professionListed[chapter][p] = 1;
    // Chapter 0 is the core itself; without this test its skills would be added twice.
    if (withCore && chapter != 0)
      *coreCount += Append(chapter, 0, p);
    const uint32_t own = Append(chapter, chapter, p);
    TArray<StoreSkillEntry> &list = skills[chapter][p];
    for (uint32_t i = 0; i < (list.Count() + 1) / 2; ++i)
      CtlFrameListAddItem(view, 0, rowCount++, StoreSkillRowProc, nullptr);
    // Requested only after the list is complete, so that the test for missing names in
    // OnDecodedText covers the whole profession. Append kept only ids with a skill record, so the
    // lookup needs no check here.
    for (uint32_t i = 0; i < list.Count(); ++i)
      FrameSetCodedText(m_frameId, TextEncodeId(ConstSkillGet(list[i].skillId)->name),
                        Key(chapter, p, list[i].skillId));
    // Only a list without core skills hides the header of a profession that has nothing to offer.
    if (!withCore && !own)
      CtlFrameListShowItem(view, header, false);
    return own;
  }

  // Files one name under its key. Names may arrive in any order, since the entry is found by skill
  // id and not by position.
  void OnDecodedText(const FrameDecodedText *decoded) override {
    if (!decoded || !decoded->text)
      return;
    const uint32_t chapter = decoded->key >> 24, p = decoded->key >> 16 & 0xFF;
    const uint32_t id = decoded->key & 0xFFFF;
    // Keeps a key from outside the tables from indexing them.
    if (chapter >= CHAPTERS || p >= PROFESSIONS)
      return;
    TArray<StoreSkillEntry> &list = skills[chapter][p];
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (list[i].skillId == id) {
        StrCopy(list[i].name, decoded->text, NAME_CHARS);
        // An empty name would read as still missing.
        if (!list[i].name[0])
          StrCopy(list[i].name, u" ", NAME_CHARS);
      }
    // One missing name puts off the sort and the refresh; the answer that completes the profession
    // does both.
    for (uint32_t i = 0; i < list.Count(); ++i)
      if (!list[i].name[0])
        return;
    // Stable, so skills with equal names keep the order they had.
    std::stable_sort(list.Ptr(), list.Ptr() + list.Count(), [](const StoreSkillEntry &a, const StoreSkillEntry &b) {
      return StrCmp(a.name, b.name) < 0;
    });
    Refresh();
  }

  // Recounts the item codes just as Collect gave them out. Listed professions with 3 and 2 skills
  // use code 0 for a header, 1 and 2 for its rows, 3 for the next header and 4 for its row.
  void Refresh() {
    const uint32_t view = View();
    if (!view)
      return;
    uint32_t code = 0;
    for (uint32_t c = 0; c < CHAPTERS; ++c)
      for (uint32_t p = 0; p < PROFESSIONS; ++p) {
        if (!professionListed[c][p])
          continue;
        // Steps over the header's own code to the first row.
        ++code;
        const TArray<StoreSkillEntry> &list = skills[c][p];
        // A profession still waiting for names keeps its cells empty.
        const bool complete = std::all_of(list.Ptr(), list.Ptr() + list.Count(),
                                          [](const StoreSkillEntry &e) { return e.name[0] != 0; });
        // The code advances for incomplete professions too, or later rows would get the wrong
        // entries. Three entries send two to the first row and one to the second.
        for (uint32_t i = 0; i < list.Count(); i += 2, ++code)
          if (uint32_t row = complete ? CtlFrameListGetItemFrameId(view, code) : 0)
            FrameSendMessage(row, STORE_SKILL_MSG_ROW, (void *)&list[i],
                             (void *)(uintptr_t)std::min(2u, list.Count() - i));
      }
  }

  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
    StorePagePlace(m_frameId, 1, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                   &m);
    FrameMarginsShrink(StorePageHalfFont(m_frameId), FRAME_MARGINS_TOP, &m);
    // A title that uses up the height still leaves the view one unit high.
    if (uint32_t view = View())
      FrameSetRect(view, {m.x0, m.y0}, {m.x1 - m.x0, std::max(m.y1 - m.y0, 1.0f)});
  }

  // The next free item code, shared by headers and rows.
  uint32_t rowCount = 0;
  // Nonzero where a profession has a header in the view, even one without any skills.
  uint32_t professionListed[CHAPTERS][PROFESSIONS] = {};
  TArray<StoreSkillEntry> skills[CHAPTERS][PROFESSIONS];
};

class CStoreSkillProfession : public CUiWindow {
public:
  void OnCreate(void *createParam) override {
    // Collect passes the profession number itself in the pointer argument.
    const uint32_t p = (uint32_t)(uintptr_t)createParam;
    if (uint32_t text = FrameCreate(m_frameId, 0x300, 0, CtlTextProc, nullptr, nullptr)) {
      CtlTextSetCodedText(text, TextEncodeId(p < PROFESSIONS ? PROFESSION_TEXT[p] : 0));
      FrameSetTextStyle(text, TEXT_STYLE_HEADER);
    }
    FrameCreate(m_frameId, 0x300, 1, FrameDefProc, nullptr, nullptr);
  }
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    FrameRect m = {0, 0, layout->clientWidth, layout->clientHeight};
    // The 16 by 16 frame takes its place at the left first; the text then fills what remains after
    // a gap of half a font height.
    StorePagePlace(m_frameId, 1, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_USE_WIDTH,
                   &m, 16, 16);
    FrameMarginsShrink(StorePageHalfFont(m_frameId), FRAME_MARGINS_LEFT, &m);
    StorePagePlace(m_frameId, 0, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_FILL_WIDTH, &m);
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = {measure->availWidth,
                           std::max(16.0f, StorePageMeasure(m_frameId, 0).y) +
                               StorePageHalfFont(m_frameId)};
  }
};

// One row of up to two skills. It starts with empty texts and is filled by Set; while an icon file
// is still missing, the row listens for ticks and asks again.
class CStoreSkillRow : public CUiWindow {
public:
  void OnCreate(void *) override {
    for (int32_t cell = 0; cell < 2; ++cell)
      FrameCreate(m_frameId, 0x300, cell, CtlTextProc, nullptr, nullptr);
  }

  void Set(const StoreSkillEntry *entries, uint32_t count) {
    // Hides the member of the same name on purpose of comparison: SetWaiting still finds the old
    // state there and can see whether it changed.
    bool waiting = false;
    for (uint32_t cell = 0; cell < 2; ++cell) {
      const uint32_t text = FrameGetChild(m_frameId, (int32_t)cell);
      // Cleared before anything else, so a cell that is now unused draws no icon from an earlier
      // fill.
      skillId[cell] = 0;
      iconFile[cell] = 0;
      iconReady[cell] = 0;
      if (!text)
        continue;
      if (!entries || cell >= count) {
        CtlTextSetText(text, u"");
        continue;
      }
      const ConstSkill *skill = ConstSkillGet(entries[cell].skillId);
      skillId[cell] = entries[cell].skillId;
      elite[cell] = (skill->flags & SKILL_ELITE) != 0;
      iconFile[cell] = UiSkillGetIconFileId(skillId[cell]);
      // An icon id of 0 means no icon: the cell is then neither waited for nor drawn.
      iconReady[cell] = iconFile[cell] && StoreFileRequestAndTest(iconFile[cell]);
      waiting |= iconFile[cell] && !iconReady[cell];
      CtlTextSetText(text, entries[cell].name);
      CtlTextSetColor(text, elite[cell] ? COLOR_ELITE : COLOR_NAME);
    }
    SetWaiting(waiting);
    FrameContentInvalidate(m_frameId);
    FrameInvalidateLayout(m_frameId);
  }

  // Registers or unregisters for ticks only when the state changes, so repeated calls with the
  // same value do nothing.
  void SetWaiting(bool on) {
    if (on && !waiting)
      FrameRegisterMessage(m_frameId, FRAME_MSG_TICK);
    else if (!on && waiting)
      FrameUnregisterMessage(m_frameId, FRAME_MSG_TICK);
    waiting = on;
  }

  // Asks again only for icons that are still missing, redraws if one arrived, and stops the ticks
  // once none is outstanding.
  void OnTick(const FrameTickRec *) override {
    bool still = false, arrived = false;
    for (uint32_t cell = 0; cell < 2; ++cell) {
      if (!iconFile[cell] || iconReady[cell])
        continue;
      iconReady[cell] = StoreFileRequestAndTest(iconFile[cell]);
      arrived |= iconReady[cell] != 0;
      still |= !iconReady[cell];
    }
    if (arrived)
      FrameContentInvalidate(m_frameId);
    SetWaiting(still);
  }

  void OnDraw(const FrameDrawRec *draw) override {
    if (!draw || !(draw->dirtyLayers & 1))
      return;
    const FrameRect &r = draw->clientRect;
    const float b = StorePageHalfFont(m_frameId);
    for (uint32_t cell = 0; cell < 2; ++cell) {
      if (!iconReady[cell])
        continue;
      const float x = r.x0 + (r.x1 - r.x0) / 2 * (float)cell;
      // Measured down from the top edge y1. As the row is ICON plus two half font heights tall,
      // the icon lines up with the text beside it.
      const FrameRect at = {x, r.y1 - b - ICON, x + ICON, r.y1 - b};
      char16_t path[FILE_ID_PATH_CHARS];
      FileIdToPath(iconFile[cell], path);
      FrameContentAddArt(m_frameId, at, path, Coord2u(64, 64), FramePoint{0, 0},
                         FramePoint{64, 64}, 7, 0, 0, nullptr);
      FileIdToPath(OVERLAY_ART, path);
      for (uint32_t image : {0u, 2u}) {
        if (image == 2 && !elite[cell])
          continue;
        // The sheet is counted four cells to a row, so image 2 starts at x 112, y 0.
        const FramePoint cellPos = {OVERLAY_CELL * (float)(image % 4), OVERLAY_CELL * (float)(image / 4)};
        FrameContentAddArt(m_frameId, at, path, Coord2u(256, 128), cellPos,
                           FramePoint{OVERLAY_CELL, OVERLAY_CELL}, 7, 0, 0, nullptr);
      }
    }
  }

  // Each half holds an icon's width, a gap, and then the name. At a width of 400 and a half font
  // height of 6, the names start at 38 and 238 and are 156 wide.
  void OnLayout(const FrameLayoutRec *layout) override {
    if (!layout)
      return;
    const float b = StorePageHalfFont(m_frameId);
    const float half = layout->clientWidth / 2;
    for (int32_t cell = 0; cell < 2; ++cell)
      if (uint32_t text = FrameGetChild(m_frameId, cell))
        FrameSetRect(text, {half * (float)cell + ICON + b, b},
                     {std::max(half - ICON - 2 * b, 1.0f), ICON});
  }
  void OnMeasure(FrameMeasureRec *measure) override {
    if (measure && measure->desired)
      *measure->desired = {measure->availWidth, ICON + 2 * StorePageHalfFont(m_frameId)};
  }

  uint32_t skillId[2] = {}, iconFile[2] = {}, iconReady[2] = {};
  // Set only for filled cells; OnDraw reads it only after iconReady, which an empty cell never
  // has.
  bool elite[2] = {};
  bool waiting = false;
};

}  // namespace

// Returns false and leaves the three outputs untouched if the record is not in the table.
bool StoreSkillRecordScope(uint32_t index, uint32_t *chapter, uint32_t *professions,
                           bool *withCore) {
  for (const Scope &scope : SCOPES)
    if (scope.record == index) {
      *chapter = scope.chapter;
      *professions = scope.professions;
      *withCore = scope.withCore;
      return true;
    }
  return false;
}

int32_t StoreSkillListProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // The fill message needs an existing instance; without one it goes on to the general handler.
  // The record number travels in param, and extra may point to two counts or be null, in which
  // case scratch takes them.
  if (hdr->msgId == STORE_SKILL_MSG_FILL && hdr->param && *hdr->param) {
    uint32_t scratch[2];
    UiCtlInstance<CStoreSkillList>(hdr)->Fill((uint32_t)(uintptr_t)param,
                                              extra ? (uint32_t *)extra : scratch);
    return 1;
  }
  return UiCtlInstanceProc<CStoreSkillList>(hdr, param, extra);
}

int32_t StoreSkillProfessionProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  return UiCtlInstanceProc<CStoreSkillProfession>(hdr, param, extra);
}

int32_t StoreSkillRowProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  // Here param points to the first entry for the row and extra carries the number of entries, as
  // Refresh sends them.
  if (hdr->msgId == STORE_SKILL_MSG_ROW && hdr->param && *hdr->param) {
    UiCtlInstance<CStoreSkillRow>(hdr)->Set((const StoreSkillEntry *)param,
                                            (uint32_t)(uintptr_t)extra);
    return 1;
  }
  return UiCtlInstanceProc<CStoreSkillRow>(hdr, param, extra);
}

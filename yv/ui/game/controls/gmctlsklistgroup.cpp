// A group of a skill list: a header with its title and entry count, and
// while expanded its entries, as a centred grid of icons or as rows. Each
// listed copy of a skill is one entry, keyed by skill + copy x 65536.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/array.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlframelist.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/controls/uismall.h"
#include "yv/ui/game/controls/gmctlsklist_internal.h"

namespace {

// Runs one collapsible group as a frame with two children: an optional header and a frame list
// holding the entries. The owner drives it by messages, which the frame procedure passes to
// Control; what the children report goes through ChildNotify and on to the owner as group
// notifications. The record holds the title, count, agent, view mode and open state, while the
// entries themselves live in the list and are found again by key. A click on the header does not
// open the group by itself: the owner is told and answers with SET_EXPANDED.
constexpr uint32_t TEXT_HEADER = 59833;
constexpr uint32_t ENTRIES_STYLE = CTL_FRAMELIST_STYLE_SELECT_NEXT | 0x300;
constexpr uint32_t HEADER_STYLE = 0x300;
constexpr float INDENT = 10;

// Per-frame state, made in Create and destroyed with the frame. m_entryCount counts copies, not
// distinct skills: two copies of one skill and one of another make 3. agent and viewMode are kept
// so that entries added later can be given the same values as the present ones.
struct SkillListGroupRec {
  uint32_t m_frameId = 0;
  uint32_t agent = 0;
  std::u16string title;  // coded
  uint32_t m_entryCount = 0;
  uint32_t expanded = 0;
  uint32_t sortCode = ~0u;
  uint32_t viewMode = SKILL_LIST_VIEW_MODES;
};

uint32_t Entries(const SkillListGroupRec *g) {
  return FrameGetChild(g->m_frameId, SKILL_LIST_GROUP_CHILD_ENTRIES);
}

uint32_t Header(const SkillListGroupRec *g) {
  return FrameGetChild(g->m_frameId, SKILL_LIST_GROUP_CHILD_HEADER);
}

// Builds the header text from the title and m_entryCount as they are now, so the count must be
// updated before this is called.
const char16_t *HeaderText(const SkillListGroupRec *g) {
  return TextEncodeIdArgs(TEXT_HEADER, 10u, g->title.c_str(), 1u, g->m_entryCount, 0u);
}

// Does nothing in a group without a title, since Create makes no header for it.
void RefreshHeader(const SkillListGroupRec *g) {
  if (uint32_t header = Header(g))
    FrameSendMessage(header, UI_GROUP_MSG_SET_NAME, (void *)HeaderText(g), nullptr);
}

// Probes the keys of copy 0, 1, 2 and so on until one is not in the list. This is right only while
// the copies of a skill are numbered without gaps, which adding at the end and removing the
// highest copy preserve.
uint32_t CopyCount(const SkillListGroupRec *g, uint32_t skillId) {
  uint32_t list = Entries(g);
  uint32_t count = 0;
  while (count < 65536 && CtlFrameListGetItemFrameId(list, SkillListEntryCode(skillId, count)))
    ++count;
  return count;
}

// Walks the list in its own order, using the key of the current item to find the next one. The
// callback must therefore leave the current item in the list and its key unchanged.
template <class F>
void ForEachEntry(const SkillListGroupRec *g, F f) {
  uint32_t list = Entries(g);
  uint32_t item = 0, code = 0;
  CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
  while (item) {
    f(item);
    CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_NEXT, code, &item, &code);
  }
}

// ---- The grid of icons ------------------------------------------------------------------

struct Grid {
  FramePoint item;
  uint32_t columns;
};

// Measures the first item and takes its size for every cell. A width of 100 with items 24 wide
// gives floor(4.17) = 4 columns; a width of 20 gives 0, which is raised to 1 so that later
// divisions and loop steps by columns stay valid.
Grid GridOf(uint32_t first, float width, float height) {
  Grid grid = {{0, 0}, 1};
  FrameMeasure(&grid.item, first, {width, height});
  // An item without a width would mean dividing by zero, so the grid then keeps its single column.
  if (grid.item.x > 0)
    grid.columns = std::max(1u, (uint32_t)std::floor(width / grid.item.x));
  return grid;
}

// Layout function handed to the list for the icon view modes. It works out the columns again from
// the width actually given, which need not be the width GridMeasure was offered.
void GridLayout(uint32_t count, const uint32_t *items, const FrameLayoutRec *layout) {
  if (!count || !layout)
    return;
  float width = layout->clientWidth, height = layout->clientHeight;
  Grid grid = GridOf(items[0], width, height);
  // Half of the leftover width goes on each side: 100 wide with 4 columns of 24 leaves 4, so 2 per
  // side. When a single column is wider than the list, the negative result is clamped to 0.
  float side = std::fmax((width - grid.columns * grid.item.x) / 2, 0.0f);
  FrameRect rect = {side, 0, std::fmax(width - side, side), height};
  FrameMarginsParams params = {FrameMarginsParams::INPUT_WIDTH_FIXED |
                                   FrameMarginsParams::INPUT_HEIGHT_FIXED,
                               grid.item.x, grid.item.y, 0, 0, 0, 0};
  for (uint32_t i = 0; i < count; i += grid.columns) {
    // Placing an item uses up space from the left of this copy, while rect keeps the full width
    // for the next row.
    FrameRect row = rect;
    for (uint32_t j = i; j < count && j < i + grid.columns; ++j)
      FrameMarginsPlace(items[j], FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_USE_WIDTH,
                        &row, &params);
    // The top edge is y1, so lowering it moves the next row down.
    rect.y1 -= grid.item.y;
  }
}

// Counterpart of GridLayout, using the same GridOf. The width asked for is that of a full row even
// when there are fewer entries than columns.
void GridMeasure(uint32_t count, const uint32_t *items, const FrameMeasureRec *measure) {
  if (!measure || !measure->desired)
    return;
  if (!count) {
    *measure->desired = {0, 0};
    return;
  }
  Grid grid = GridOf(items[0], measure->availWidth, measure->availHeight);
  // Rounds up so that a partly filled last row still gets its height: 10 entries in 4 columns give
  // 13 / 4 = 3 rows.
  uint32_t rows = (count + grid.columns - 1) / grid.columns;
  *measure->desired = {grid.item.x * grid.columns, rows * grid.item.y};
}

// ---- Messages --------------------------------------------------------------------------

void Create(const FrameMsgHdr *hdr, void *param) {
  auto *create = param ? *(const SkillListGroupCreate **)param : nullptr;
  ASSERT_MSG(create, "msg.createParam");
  SkillListGroupRec *g = CtlRecordCreate<SkillListGroupRec>(hdr);
  if (!g || !create)
    return;
  g->m_frameId = hdr->frameId;
  if (create->title)
    g->title = create->title;
  // An empty title means no header at all; Layout and Measure then also leave out the indent.
  if (!g->title.empty()) {
    uint32_t header = FrameCreate(g->m_frameId, HEADER_STYLE, SKILL_LIST_GROUP_CHILD_HEADER,
                                  UiCtlGroupHeaderProc, (void *)HeaderText(g), nullptr);
    FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)g->expanded, nullptr);
  }
  uint32_t list = FrameCreate(g->m_frameId, ENTRIES_STYLE, SKILL_LIST_GROUP_CHILD_ENTRIES,
                              CtlFrameListSelProc, nullptr, nullptr);
  CtlFrameListSetSortFunc(list, create->compare);
  // expanded is still 0 here, so a new group starts with its entries hidden until SET_EXPANDED
  // arrives.
  FrameShow(list, g->expanded != 0);
  g->sortCode = create->sortCode;
}

// An entry became selected: the list makes this group the selected one
// and learns which entry it is.
void ReportSelection(SkillListGroupRec *g, uint32_t code) {
  // The owner's handler may destroy this group, and the record with it. The frame id is copied
  // first so that the validity check after the call does not touch g.
  uint32_t frame = g->m_frameId;
  FrameNotifyParent(frame, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
  if (!FrameIsValid(frame))
    return;
  // Looked up only after the owner has answered, since its handler may also have removed the
  // entry; in that case nothing more is reported.
  uint32_t item = CtlFrameListGetItemFrameId(Entries(g), code);
  if (!item)
    return;
  SkillListEntry entry = {0, 0};
  FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
  FrameNotifyParent(frame, SKILL_LIST_GROUP_NOTIFY_SELECTED, &entry, nullptr);
}

// Translates what the two children report into the group's own notifications. Header and list are
// told apart by child code, and other children are ignored.
void ChildNotify(SkillListGroupRec *g, const FrameNotifyRec *rec) {
  if (rec->childCode == SKILL_LIST_GROUP_CHILD_HEADER) {
    if (rec->notifyId == UI_GROUP_NOTIFY_TOGGLED) {
      // The shared state decides; the header shows it once it is told.
      FrameSendMessage(rec->childId, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)g->expanded,
                       nullptr);
      // Comes last because the owner may answer at once with SET_EXPANDED or tear the group down;
      // g is not read after it.
      FrameNotifyParent(g->m_frameId, SKILL_LIST_GROUP_NOTIFY_TOGGLE, nullptr, nullptr);
    } else if (rec->notifyId == UI_GROUP_NOTIFY_DECODED && !rec->a) {
      FrameNotifyParent(g->m_frameId, SKILL_LIST_GROUP_NOTIFY_RESORT, nullptr, nullptr);
    }
    return;
  }
  if (rec->childCode != SKILL_LIST_GROUP_CHILD_ENTRIES)
    return;
  switch (rec->notifyId) {
    case CTL_FRAMELIST_NOTIFY_SELECTED:
      ReportSelection(g, (uint32_t)(uintptr_t)rec->a);
      break;
    case CTL_FRAMELIST_NOTIFY_DESELECTED:
      FrameNotifyParent(g->m_frameId, SKILL_LIST_GROUP_NOTIFY_CLEARED, nullptr, nullptr);
      break;
    // The list wraps a notification from one of its entries in its own. The inner record carries
    // the entry's notification id and arguments, and its childCode is the entry's key in the list.
    case CTL_FRAMELIST_NOTIFY_ITEM: {
      auto *inner = (const FrameNotifyRec *)rec->a;
      if (!inner)
        break;
      if (inner->notifyId == SKILL_LIST_ENTRY_NOTIFY_DRAG_SIZE)
        FrameNotifyParent(g->m_frameId, SKILL_LIST_GROUP_NOTIFY_DRAG_SIZE, inner->a, inner->b);
      else if (inner->notifyId == SKILL_LIST_ENTRY_NOTIFY_DRAG_ALLOWED)
        FrameNotifyParent(g->m_frameId, SKILL_LIST_GROUP_NOTIFY_DRAG_ALLOWED, inner->a, inner->b);
      else if (inner->notifyId == SKILL_LIST_ENTRY_NOTIFY_NAME)
        CtlFrameListResortItem(Entries(g), (uint32_t)inner->childCode);
      break;
    }
    default:
      break;
  }
}

// The header takes its strip off the top of r and the list fills whatever is left. The children
// and indent used here must match those in Measure, or the group asks for a different size than it
// uses.
void Layout(SkillListGroupRec *g, const FrameLayoutRec *layout) {
  FrameRect r = {0, 0, layout->clientWidth, layout->clientHeight};
  uint32_t header = Header(g);
  if (header)
    FrameMarginsPlace(header,
                      FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT, &r,
                      nullptr);
  uint32_t list = Entries(g);
  if (list && FrameIsShown(list)) {
    if (header)
      FrameMarginsShrink(INDENT, FRAME_MARGINS_LEFT, &r);
    FrameMarginsPlace(list, FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_FILL_HEIGHT, &r, nullptr);
  }
}

// Heights add up and the wider part decides the width: a header using 120 x 20 and entries using
// 106 x 72, indent included, give 120 x 92. A hidden list adds nothing, so a collapsed group is
// only as tall as its header.
void Measure(SkillListGroupRec *g, FrameMeasureRec *measure) {
  FrameRect r = {0, 0, measure->availWidth, std::fmax(measure->availHeight, 0.0f)};
  FramePoint used = {0, 0};
  uint32_t header = Header(g);
  if (header)
    FrameMarginsMeasure(header,
                        FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, &used, nullptr);
  uint32_t list = Entries(g);
  if (list && FrameIsShown(list)) {
    FramePoint inner = {0, 0};
    if (header)
      FrameMarginsReserve(INDENT, FRAME_MARGINS_LEFT, &r, &inner);
    FrameMarginsMeasure(list, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_WIDTH | FRAME_MARGINS_USE_HEIGHT,
                        &r, &inner, nullptr);
    used.x = std::fmax(used.x, inner.x);
    used.y += inner.y;
  }
  *measure->desired = used;
}

// Reduces the value to 0 or 1 first, so that two different nonzero values do not count as a
// change.
void SetExpanded(SkillListGroupRec *g, uint32_t expanded) {
  expanded = expanded ? 1 : 0;
  if (expanded == g->expanded)
    return;
  g->expanded = expanded;
  if (uint32_t header = Header(g))
    FrameSendMessage(header, UI_GROUP_MSG_SET_OPEN, (void *)(uintptr_t)expanded, nullptr);
  if (uint32_t list = Entries(g))
    FrameShow(list, expanded != 0);
  // Showing or hiding the list changes the size Measure reports, so the layout has to be worked
  // out anew.
  FrameInvalidateLayout(g->m_frameId);
  FrameRecalcLayout(g->m_frameId);
}

// Carries out the owner's requests and returns 1 for those it knows, 0 otherwise. Results go out
// through extra, except for GET_TITLE, which fills the array passed in param.
int32_t Control(SkillListGroupRec *g, uint32_t msgId, void *param, void *extra) {
  uint32_t list = Entries(g);
  switch (msgId) {
    case SKILL_LIST_GROUP_MSG_CLEAR_SELECTION:
      CtlFrameListClearSelection(list);
      return 1;
    // An existing selection is left alone, and an empty list stays without one.
    case SKILL_LIST_GROUP_MSG_SELECT_FIRST: {
      uint32_t code = 0;
      if (CtlFrameListGetSelection(list, &code))
        return 1;
      uint32_t item = 0;
      CtlFrameListGetRelativeItem(list, CTL_FRAMELIST_FIRST, 0, &item, &code);
      if (item)
        CtlFrameListSelectItem(list, code);  // reported through the list's notification
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_ADD_ENTRY: {
      auto *entry = (const SkillListEntry *)param;
      ASSERT_MSG(entry, "entry");
      // A larger id would run into the copy part of the key: skill 65541 as copy 0 would have the
      // same key as skill 5 as copy 1.
      ASSERT_MSG(entry->skillId < (1 << 16), "skillId < (1 << 16)");
      // The number of copies present is also the next free copy index: with copies 0 and 1 listed,
      // the new one becomes copy 2.
      uint32_t copyIndex = CopyCount(g, entry->skillId);
      ASSERT_MSG(copyIndex < (1 << 16), "copyIndex < (1 << 16)");
      uint32_t style = FrameTestStyles(g->m_frameId, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
      uint32_t item = CtlFrameListAddItem(list, style, SkillListEntryCode(entry->skillId, copyIndex),
                                          GmCtlSkillListEntryProc, (void *)entry);
      // Earlier SET_AGENT and SET_VIEW_MODE messages reached only the entries present at the time,
      // so a new entry has to be given both values here.
      FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_SET_AGENT, (void *)(uintptr_t)g->agent, nullptr);
      FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE, (void *)(uintptr_t)g->viewMode,
                       nullptr);
      ++g->m_entryCount;
      RefreshHeader(g);
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_REMOVE_SKILL: {
      uint32_t skillId = (uint32_t)(uintptr_t)param;
      uint32_t copies = CopyCount(g, skillId);
      ASSERT_MSG(copies > 0, "skillCopyCount");
      // Takes the highest copy, so the remaining ones keep the gapless numbers that CopyCount
      // depends on. Of copies 0, 1 and 2, copy 2 goes.
      CtlFrameListRemoveItem(list, SkillListEntryCode(skillId, copies - 1));
      ASSERT_MSG(g->m_entryCount, "m_entryCount");
      --g->m_entryCount;
      RefreshHeader(g);
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_IS_EMPTY:
      ASSERT_MSG(extra, "isEmpty");
      *(uint32_t *)extra = CtlFrameListIsEmpty(list) ? 1 : 0;
      return 1;
    case SKILL_LIST_GROUP_MSG_GET_TITLE: {
      auto *out = (TArray<char16_t> *)param;
      ASSERT_MSG(out, "decodedText");
      if (uint32_t header = Header(g)) {
        FrameSendMessage(header, UI_GROUP_MSG_GET_NAME, out, nullptr);
      } else {
        // Without a header the title is an empty string: one element holding just the terminator.
        out->SetCount(1);
        (*out)[0] = 0;
      }
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_GET_SELECTION: {
      ASSERT_MSG(extra, "selection");
      // Cleared first, so the caller reads skill 0 when nothing is selected.
      auto *out = (SkillListEntry *)extra;
      *out = {0, 0};
      uint32_t code = 0;
      if (CtlFrameListGetSelection(list, &code))
        if (uint32_t item = CtlFrameListGetItemFrameId(list, code))
          FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, out);
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_GET_COPY_COUNT:
      ASSERT_MSG(extra, "copyCount");
      *(uint32_t *)extra = CopyCount(g, (uint32_t)(uintptr_t)param);
      return 1;
    // Appends in list order, one element per copy, and does not clear the vector, so a caller can
    // gather several groups into one.
    case SKILL_LIST_GROUP_MSG_GET_ENTRIES: {
      auto *out = (std::vector<SkillListEntry> *)extra;
      ASSERT_MSG(out, "entries");
      ForEachEntry(g, [out](uint32_t item) {
        SkillListEntry entry = {0, 0};
        FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_GET_ENTRY, nullptr, &entry);
        out->push_back(entry);
      });
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_GET_SORT_CODE:
      ASSERT_MSG(extra, "sortCode");
      *(uint32_t *)extra = g->sortCode;
      return 1;
    case SKILL_LIST_GROUP_MSG_SELECT_SKILL: {
      // Copy 0 is present whenever the skill is listed at all, because removal starts from the
      // highest copy.
      uint32_t code = SkillListEntryCode((uint32_t)(uintptr_t)param, 0);
      if (!CtlFrameListGetItemFrameId(list, code))
        return 1;
      CtlFrameListSelectItem(list, code);
      if (FrameIsValid(g->m_frameId))
        FrameNotifyParent(g->m_frameId, CTL_FRAMELIST_ITEM_NOTIFY_SELECT_ME, nullptr, nullptr);
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_SET_AGENT: {
      uint32_t agent = (uint32_t)(uintptr_t)param;
      if (agent == g->agent)
        return 1;
      g->agent = agent;
      ForEachEntry(g, [agent](uint32_t item) {
        FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_SET_AGENT, (void *)(uintptr_t)agent, nullptr);
      });
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_SET_VIEW_MODE: {
      uint32_t mode = (uint32_t)(uintptr_t)param;
      if (mode == g->viewMode)
        return 1;
      g->viewMode = mode;
      ForEachEntry(g, [mode](uint32_t item) {
        FrameSendMessage(item, SKILL_LIST_ENTRY_MSG_SET_VIEW_MODE, (void *)(uintptr_t)mode,
                         nullptr);
      });
      // The two icon modes use the grid functions; any other mode takes them off the list again.
      // Both are switched together so that measuring and placing agree.
      bool grid = mode == SKILL_LIST_VIEW_LARGE || mode == SKILL_LIST_VIEW_SMALL;
      CtlFrameListSetLayoutFunc(list, grid ? GridLayout : nullptr);
      CtlFrameListSetMeasureFunc(list, grid ? GridMeasure : nullptr);
      return 1;
    }
    case SKILL_LIST_GROUP_MSG_SET_EXPANDED:
      SetExpanded(g, (uint32_t)(uintptr_t)param);
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int32_t GmCtlSkillListGroupProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  if (hdr->msgId == FRAME_MSG_CREATE) {
    Create(hdr, param);
    return FrameDefProc(hdr, param, extra);
  }
  SkillListGroupRec *g = CtlRecordGet<SkillListGroupRec>(hdr);
  if (!g)
    return FrameDefProc(hdr, param, extra);
  switch (hdr->msgId) {
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<SkillListGroupRec>(hdr);
      return FrameDefProc(hdr, param, extra);
    case FRAME_MSG_CHILD_NOTIFY:
      if (param)
        ChildNotify(g, (const FrameNotifyRec *)param);
      return 1;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(g, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_MEASURE: {
      auto *measure = (FrameMeasureRec *)param;
      if (measure && measure->desired)
        Measure(g, measure);
      return 1;
    }
    default:
      // Control is reached by a range test, so a new group message needs an id between these two
      // bounds to arrive there.
      if (hdr->msgId >= SKILL_LIST_GROUP_MSG_CLEAR_SELECTION &&
          hdr->msgId <= SKILL_LIST_GROUP_MSG_SET_EXPANDED)
        return Control(g, hdr->msgId, param, extra);
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

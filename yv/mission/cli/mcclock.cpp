/*
 * Keeps the clock, progress bars, feat boards and named settings that the server sends to the
 * mission client. The receive handlers read a record's fields in their fixed order, change the
 * tables and, where the UI must react, broadcast a message; the getters read the same tables back.
 * The tables hang off the mission context and are made on first use. Captions and texts are heap
 * blocks owned by the entry that holds them. A handler returns 1 when the record was handled or
 * had nothing to act on, and 0 through ClockFault when it was refused.
 */
#include "yv/mission/cli/mcclock.h"

#include <cstring>

#include <type_traits>

#include "base/os/exe/heap.h"
#include "base/os/osstr.h"
#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/hash.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "net/msg/msgrecord.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcconn_internal.h"

namespace {

enum : uint32_t {
  CLOCK_TABLE_SLOTS = 8,
  CLOCK_TABLE_MAX_SLOTS = 1024,
  CLOCK_ARRAY_CHUNK = 64,
};

// The running flag decides what startOrValue means: for a running clock it is the TimeGetMs stamp
// at which elapsed time was zero, for a stopped one the elapsed milliseconds themselves. Flag and
// value must therefore change together.
struct MissionClock {
  uint32_t limit;  // 0: counts up without limit
  uint32_t startOrValue;
  uint32_t flags;
  char16_t *caption;
};

// Owns both captions, which are null when empty. The value is kept within 0 to 1 and moves by rate
// per second.
struct ProgressBar {
  int32_t color;
  uint32_t uiValues[2];
  char16_t *caption;
  char16_t *caption2;
  uint32_t id;
  float rate;
  float value;
};

// Entries sit at their entryIndex, so the array can hold null gaps. Once complete is set, the next
// entry or completion message drops the old listing instead of adding to it.
struct FeatBoard : THashKeyVal {
  THashLink link;
  uint32_t category = 0;
  uint32_t board = 0;
  TArray<MissionCliFeatEntry *> entries{CLOCK_ARRAY_CHUNK};
  uint32_t fetchMs = 0;  // 0: never complete
  bool complete = false;
};

// Setting names compare exactly, as the ANSI bytes the server's name gives.
struct SettingKey {
  // Borrowed, not owned: whoever builds a key keeps the string alive for as long as the key is
  // used.
  const char *m_str = nullptr;
  SettingKey() = default;
  explicit SettingKey(const char *str) : m_str(str) {}
  uint32_t GetHash() const { return StrHashA(m_str); }
  bool operator==(const SettingKey &key) const { return !StrCmpA(m_str, key.m_str); }
};

// As a table node its inherited m_str points at its own name array, so a plain copy of a Setting
// would still refer to the source's name.
struct Setting : SettingKey {
  THashLink link;
  char name[MISSION_SETTING_NAME_BYTES] = {};
  int32_t value = 0;
  char16_t *text = nullptr;  // table 3 only
};

// Nodes derived from SettingKey are looked up by string, the others by their integer value. The
// table's users keep count themselves, next to HashAdd and in EmptyTable.
template <class T>
struct ClockTable : THashTable<T, typename std::conditional<std::is_base_of_v<SettingKey, T>,
                                                             SettingKey, THashKeyVal>::type> {
  uint32_t count = 0;
  ClockTable() {
    // A real object is needed to measure where link lies inside T; one static instance serves all
    // tables of that type.
    static const T probe;
    this->m_maxSlots = CLOCK_TABLE_MAX_SLOTS;
    this->SetLinkOffset((uint32_t)((const char *)&probe.link - (const char *)&probe),
                        CLOCK_TABLE_SLOTS);
  }
};

}  // namespace

struct MissionCliClockTables {
  MissionClock *clock = nullptr;
  TArray<ProgressBar *> bars{CLOCK_ARRAY_CHUNK};  // by id; null where free
  TArray<ProgressBar *> barOrder{CLOCK_ARRAY_CHUNK};  // creation order
  ClockTable<FeatBoard> feats;
  ClockTable<Setting> settings394;
  ClockTable<Setting> settings396;
  ClockTable<Setting> settings395;
};

namespace {

// ---------------------------------------------------------------------------
// Tables

MissionCliClockTables *ClockTablesOf(MissionCliContext *context) {
  // Later calls for the same context return the same object until MissionCliClockFreeTables clears
  // the pointer.
  if (!context->clockTables)
    context->clockTables = new MissionCliClockTables();
  return context->clockTables;
}

MissionCliClockTables *ClockTables() {
  return ClockTablesOf(MissionCliCurrentContext());
}

const MissionCliHost *ClockHost() {
  return MissionCliHostOf();
}

// Returns 0 so that a handler can log and refuse a record in one return statement.
uint32_t ClockFault(const char *text) {
  if (ClockHost()->log)
    ClockHost()->log(2, text);
  return 0;
}

void ClockBroadcast(uint32_t message, const void *payload) {
  ClockHost()->broadcast(message, payload);
}

// Empty text is kept as null.
char16_t *ClockDupOrNull(const char16_t *text) {
  return text && text[0] ? StrDup(text) : nullptr;
}

void FreeClock(MissionCliClockTables *t) {
  if (!t->clock)
    return;
  MemFree(t->clock->caption);
  delete t->clock;
  t->clock = nullptr;
}

void FreeBar(ProgressBar *bar) {
  MemFree(bar->caption);
  MemFree(bar->caption2);
  delete bar;
}

void FreeFeatEntries(FeatBoard *board) {
  for (uint32_t i = 0; i < board->entries.Count(); ++i) {
    if (MissionCliFeatEntry *entry = board->entries[i]) {
      MemFree(entry->text);
      delete entry;
    }
  }
  board->entries.Clear();
}

template <class T, class Free>
void EmptyTable(ClockTable<T> *table, Free free) {
  // The link lives inside the node, so the node must be unlinked before it is freed. Taking the
  // head anew each time avoids stepping on from freed memory.
  while (T *node = table->Head()) {
    table->Unlink(node);
    free(node);
  }
  table->count = 0;
}

void EmptyTables(MissionCliClockTables *t) {
  FreeClock(t);
  // Both arrays hold the same bar pointers. Bars are freed through barOrder, which has no null
  // slots and lists each bar once; the id array is then only cleared.
  for (uint32_t i = 0; i < t->barOrder.Count(); ++i)
    FreeBar(t->barOrder[i]);
  t->barOrder.Clear();
  t->bars.Clear();
  EmptyTable(&t->feats, [](FeatBoard *board) {
    FreeFeatEntries(board);
    delete board;
  });
  auto freeSetting = [](Setting *s) {
    MemFree(s->text);
    delete s;
  };
  EmptyTable(&t->settings394, freeSetting);
  EmptyTable(&t->settings396, freeSetting);
  EmptyTable(&t->settings395, freeSetting);
}

ProgressBar *FindBar(MissionCliClockTables *t, uint32_t id) {
  // Null both for an id beyond the array and for a free slot within it.
  return id < t->bars.Count() ? t->bars[id] : nullptr;
}

// Category 2 and board 5 give 0x20005.
uint32_t FeatKey(uint32_t category, uint32_t board) {
  return (category << 16) | board;
}

FeatBoard *FindBoard(MissionCliClockTables *t, uint32_t category, uint32_t board) {
  return t->feats.Find(THashKeyVal(FeatKey(category, board)));
}

// ---------------------------------------------------------------------------
// Records

// A server value that is not a number would stick in the bar for good.
float ClampUnit(float v) {
  // Written as a negated comparison because every comparison with NaN is false: NaN lands here and
  // becomes 0, as do negative values.
  if (!(v >= 0.0f))
    return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

void AnnounceClock(const MissionClock *clock) {
  // Splits the two lowest flag bits into separate fields: flags of 2 give 0 and 1. The caption is
  // lent from the clock.
  MissionCliClockNotice notice = {clock->flags & 1, (clock->flags >> 1) & 1, clock->caption};
  ClockBroadcast(UI_MSG_MISSION_CLOCK, &notice);
}

void RemoveClock(MissionCliClockTables *t) {
  if (!t->clock)
    return;
  // Sent while the clock still exists, so a listener that asks for the countdown during the
  // broadcast does not meet freed memory.
  ClockBroadcast(UI_MSG_MISSION_CLOCK_REMOVED, nullptr);
  FreeClock(t);
}

// The name as the settings tables key it; false for a name that does not
// convert to anything.
void SettingName(const char16_t *name, char out[MISSION_SETTING_NAME_BYTES]) {
  StrToAnsi(out, name, MISSION_SETTING_NAME_BYTES);
}

// A known name is found even when the table is full; null comes back only for a new name once
// MISSION_SETTINGS_MAX is reached.
Setting *FindOrAddSetting(ClockTable<Setting> *table, const char *name) {
  if (Setting *s = table->Find(SettingKey(name)))
    return s;
  if (table->count >= MISSION_SETTINGS_MAX)
    return nullptr;
  Setting *s = new Setting();
  StrCopyA(s->name, name, MISSION_SETTING_NAME_BYTES);
  // The caller's name is a stack buffer, so the key must point at the node's own copy, and must do
  // so before GetHash reads it.
  s->m_str = s->name;
  table->HashAdd(s, s->GetHash());
  ++table->count;
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------
// The mission context's side

void MissionCliClockReset(MissionCliContext *context) {
  // Empties the tables but keeps the object, so the context can fill it again.
  if (context->clockTables)
    EmptyTables(context->clockTables);
}

void MissionCliClockFreeTables(MissionCliContext *context) {
  if (!context->clockTables)
    return;
  // The tables hold raw pointers, so deleting the object alone would leak the clock, the bars and
  // their texts.
  EmptyTables(context->clockTables);
  delete context->clockTables;
  context->clockTables = nullptr;
}

// ---------------------------------------------------------------------------
// The UI's reading

bool MissionCliGetCountdown(uint32_t *ms) {
  const MissionClock *clock = ClockTables()->clock;
  *ms = 0;
  if (!clock)
    return false;
  // Unsigned subtraction stays right when the millisecond counter wraps between start and now.
  uint32_t elapsed = (clock->flags & MISSION_CLOCK_FLAG_RUNNING)
                         ? TimeGetMs() - clock->startOrValue
                         : clock->startOrValue;
  // With limit 60000 and 15000 elapsed the result is 45000. Once the limit is reached ms stays 0,
  // yet the call still returns true, because the clock exists until it is removed.
  if (!clock->limit)
    *ms = elapsed;
  else if (elapsed < clock->limit)
    *ms = clock->limit - elapsed;
  return true;
}

bool MissionCliGetProgressBar(uint32_t id, MissionCliProgressBarInfo *info) {
  *info = {};
  const ProgressBar *bar = FindBar(ClockTables(), id);
  if (!bar)
    return false;
  *info = {bar->id,   bar->caption, bar->caption2,    bar->color,
           bar->rate, bar->value,   {bar->uiValues[0], bar->uiValues[1]}};
  return true;
}

void MissionCliProgressUpdate(float elapsedSeconds) {
  MissionCliClockTables *t = ClockTables();
  for (uint32_t i = 0; i < t->barOrder.Count(); ++i) {
    ProgressBar *bar = t->barOrder[i];
    // A bar at 0.9 with rate 0.25 reaches 1.025 after half a second and is held at 1; a negative
    // rate stops at 0.
    bar->value = ClampUnit(bar->value + elapsedSeconds * bar->rate);
  }
}

// The entry stays owned by its board and is deleted when it is replaced, when a new listing begins
// or when the tables are emptied, so callers must not keep the pointer. Null also marks a gap in
// the listing.
const MissionCliFeatEntry *MissionCliGetFeatEntry(uint32_t category, uint32_t board,
                                                   uint32_t entryIndex) {
  const FeatBoard *b = FindBoard(ClockTables(), category, board);
  if (!b || entryIndex >= b->entries.Count())
    return nullptr;
  return b->entries[entryIndex];
}

void MissionCliRequestFeatBoard(uint32_t category, uint32_t board) {
  const FeatBoard *b = FindBoard(ClockTables(), category, board);
  // A listing completed less than MISSION_FEAT_REFRESH_MS ago is announced again from the table
  // without asking the server. Otherwise a request goes out, and the notice follows from
  // MissionCliRecvFeatDone.
  if (b && b->fetchMs && TimeGetMs() - b->fetchMs < MISSION_FEAT_REFRESH_MS) {
    MissionCliFeatBoardNotice notice = {category, board};
    ClockBroadcast(UI_MSG_MISSION_FEAT_BOARD, &notice);
    return;
  }
  uint32_t fields[2] = {category, board};
  ClockHost()->send(MISSION_SEND_FEAT_REQUEST, fields, 2);
}

int32_t MissionCliGetConfigInt(const char *name, int32_t defaultValue) {
  // The root frame asks every pass, also before the first map connection.
  MissionCliContext *context = (MissionCliContext *)PropContextGetSlot(PROP_SLOT_MISSION);
  // Tests the slot and the tables directly instead of calling ClockTables, which would create
  // tables for a mere read. Only integers stored from message 396 are visible here.
  if (!context || !context->clockTables || !name)
    return defaultValue;
  const Setting *s = context->clockTables->settings396.Find(SettingKey(name));
  return s ? s->value : defaultValue;
}

// ---------------------------------------------------------------------------
// Clock messages

uint32_t MissionCliRecvClockStart(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t caption[MISSION_CLOCK_CAPTION_CHARS];
  r.Text(caption, MISSION_CLOCK_CAPTION_CHARS);
  uint32_t flags = r.U32();
  uint32_t elapsed = r.U32();
  uint32_t limit = r.U32();
  MissionCliClockTables *t = ClockTables();
  // Any earlier clock is announced as removed and freed first, since the pointer below is
  // overwritten.
  RemoveClock(t);
  // The start is dated back by the time already elapsed: at 100000 ms with 15000 elapsed it is
  // 85000, so a read at 103000 gives 18000. If the subtraction wraps below zero, the later one
  // undoes it.
  t->clock = new MissionClock{limit, TimeGetMs() - elapsed, flags | MISSION_CLOCK_FLAG_RUNNING,
                              StrDup(caption)};
  AnnounceClock(t->clock);
  return 1;
}

uint32_t MissionCliRecvClockElapsed(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t elapsed = r.U32();
  MissionClock *clock = ClockTables()->clock;
  if (!clock)
    return 1;
  bool changed = false;
  if (clock->flags & MISSION_CLOCK_FLAG_RUNNING) {
    // A late message must never push a countdown back up.
    uint32_t start = TimeGetMs() - elapsed;
    if ((int32_t)(start - clock->startOrValue) > 0) {
      clock->startOrValue = start;
      changed = true;
    }
  } else if (clock->startOrValue != elapsed) {
    // A stopped clock holds elapsed time itself, so the value is stored as it came; an equal value
    // causes no broadcast.
    clock->startOrValue = elapsed;
    changed = true;
  }
  if (changed)
    AnnounceClock(clock);
  return 1;
}

uint32_t MissionCliRecvClockStop(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t value = r.U32();
  if (MissionClock *clock = ClockTables()->clock) {
    // The value replaces the start stamp in the same step as the flag is cleared. Nothing is
    // broadcast; the next MissionCliGetCountdown reads the frozen value.
    clock->flags &= ~MISSION_CLOCK_FLAG_RUNNING;
    clock->startOrValue = value;
  }
  return 1;
}

uint32_t MissionCliRecvClockCaption(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t caption[MISSION_CLOCK_CAPTION_CHARS];
  r.Text(caption, MISSION_CLOCK_CAPTION_CHARS);
  uint32_t flag = r.U32();
  MissionClock *clock = ClockTables()->clock;
  if (!clock)
    return 1;
  // Replaces bit 0 alone; any nonzero flag counts as 1 and the other bits stay as they were.
  clock->flags = (clock->flags & ~1u) | (flag ? 1u : 0u);
  MemFree(clock->caption);
  clock->caption = StrDup(caption);
  AnnounceClock(clock);
  return 1;
}

uint32_t MissionCliRecvClockRemove(const void *, void *) {
  RemoveClock(ClockTables());
  return 1;
}

// ---------------------------------------------------------------------------
// Server settings

uint32_t MissionCliRecvSettingInt(const void *record, void *) {
  // One handler serves two messages, so the message id at the head of the record picks the table:
  // 396 goes to settings396, any other id to settings394.
  uint32_t id = ByteGetLe32((const uint8_t *)record);
  MsgRecordFields r(record);
  char16_t name16[MISSION_SETTING_NAME_BYTES];
  r.Text(name16, MISSION_SETTING_NAME_BYTES);
  int32_t value = (int32_t)r.U32();
  char name[MISSION_SETTING_NAME_BYTES];
  SettingName(name16, name);
  MissionCliClockTables *t = ClockTables();
  Setting *s = FindOrAddSetting(id == 396 ? &t->settings396 : &t->settings394, name);
  if (!s)
    return ClockFault("MissionCli: too many server settings");
  s->value = value;
  return 1;
}

uint32_t MissionCliRecvSettingText(const void *record, void *) {
  MsgRecordFields r(record);
  char16_t name16[MISSION_SETTING_NAME_BYTES];
  r.Text(name16, MISSION_SETTING_NAME_BYTES);
  char16_t text[256];
  r.Text(text, 256);
  char name[MISSION_SETTING_NAME_BYTES];
  SettingName(name16, name);
  Setting *s = FindOrAddSetting(&ClockTables()->settings395, name);
  if (!s)
    return ClockFault("MissionCli: too many server settings");
  // The setting may be an old one found by name, whose previous text would leak; for a new one
  // text is still null.
  MemFree(s->text);
  s->text = StrDup(text);
  return 1;
}

// ---------------------------------------------------------------------------
// Feats

uint32_t MissionCliRecvFeatEntry(const void *record, void *) {
  MsgRecordFields r(record);
  MissionCliFeatEntry e = {};
  e.category = r.U32();
  e.value = r.U32();
  e.board = r.U32();
  e.entryIndex = r.U32();
  e.secondValue = r.U32();
  char16_t text[MISSION_FEAT_TEXT_CHARS];
  r.Text(text, MISSION_FEAT_TEXT_CHARS);
  // The decoder allows no more names than the group's room.
  uint32_t count = r.U32();
  // Checked before the loop because names on the stack has room for just MISSION_FEAT_NAMES rows.
  if (count > MISSION_FEAT_NAMES)
    return ClockFault("MissionCli: feat entry with too many names");
  char16_t names[MISSION_FEAT_NAMES][MISSION_FEAT_NAME_CHARS];
  for (uint32_t i = 0; i < count; ++i)
    r.Text(names[i], MISSION_FEAT_NAME_CHARS);

  MissionCliClockTables *t = ClockTables();
  FeatBoard *board = FindBoard(t, e.category, e.board);
  if (!board) {
    if (t->feats.count >= MISSION_FEAT_BOARDS_MAX)
      return ClockFault("MissionCli: too many feat boards");
    board = new FeatBoard();
    // The key must be set before HashAdd, which files the board under the hash taken from it.
    board->m_value = FeatKey(e.category, e.board);
    board->category = e.category;
    board->board = e.board;
    t->feats.HashAdd(board, board->GetHash());
    ++t->feats.count;
  } else if (board->complete) {
    FreeFeatEntries(board);  // a new listing begins
    board->complete = false;
  }

  // One block: the text, then each name, each terminated.
  uint32_t chars = StrLen(text) + 1;
  // Text "ab" with names "c" and "de" needs 3 + 2 + 3 = 8 characters; the names then start at
  // offsets 3 and 5.
  for (uint32_t i = 0; i < count; ++i)
    chars += StrLen(names[i]) + 1;
  e.text = (char16_t *)MEM_ALLOC(chars * sizeof(char16_t), 0);
  uint32_t at = StrCopyLen(e.text, text, chars) + 1;
  e.nameCount = count;
  for (uint32_t i = 0; i < count; ++i) {
    e.names[i] = e.text + at;
    at += StrCopyLen(e.text + at, names[i], chars - at) + 1;
  }

  if (board->entries.Count() <= e.entryIndex) {
    uint32_t old = board->entries.Count();
    board->entries.SetCount(e.entryIndex + 1);
    board->entries.ZeroRange(old, e.entryIndex + 1 - old);
  }
  // A repeated index replaces the earlier entry. Freeing its text releases the names too, as they
  // point into the same block.
  if (MissionCliFeatEntry *previous = board->entries[e.entryIndex]) {
    MemFree(previous->text);
    delete previous;
  }
  // The copy takes over the text block. Its name pointers remain valid because they lead into that
  // block, not into the local entry.
  board->entries[e.entryIndex] = new MissionCliFeatEntry(e);
  return 1;
}

uint32_t MissionCliRecvFeatDone(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t category = r.U32();
  uint32_t boardId = r.U32();
  FeatBoard *board = FindBoard(ClockTables(), category, boardId);
  if (!board)
    return 1;
  // Still complete means that no entry came since the last completion, so the new listing is empty
  // and the old entries must go.
  if (board->complete)
    FreeFeatEntries(board);
  board->complete = true;
  board->fetchMs = TimeGetMs();
  if (!board->fetchMs)
    board->fetchMs = 1;  // 0 stands for never
  MissionCliFeatBoardNotice notice = {category, boardId};
  ClockBroadcast(UI_MSG_MISSION_FEAT_BOARD, &notice);
  return 1;
}

// ---------------------------------------------------------------------------
// Progress bars

uint32_t MissionCliRecvBarAdd(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = r.U32();
  char16_t caption[MISSION_CLOCK_CAPTION_CHARS], caption2[MISSION_CLOCK_CAPTION_CHARS];
  r.Text(caption, MISSION_CLOCK_CAPTION_CHARS);
  r.Text(caption2, MISSION_CLOCK_CAPTION_CHARS);
  MissionCliClockTables *t = ClockTables();
  // The id and in-use checks come before the allocation, so a refused record leaves nothing to
  // free. The range check also bounds how far the id array can grow.
  if (id >= MISSION_PROGRESS_BARS)
    return ClockFault("MissionCli: progress bar id out of range");
  if (FindBar(t, id))
    return ClockFault("MissionCli: progress bar id in use");
  ProgressBar *bar = new ProgressBar();
  bar->id = id;
  bar->caption = ClockDupOrNull(caption);
  bar->caption2 = ClockDupOrNull(caption2);
  // Keeps the low byte and extends its sign: 0xFF becomes -1, 0x7F stays 127.
  bar->color = (int8_t)(uint8_t)r.U32();
  bar->rate = r.Float();
  bar->value = ClampUnit(r.Float());
  bar->uiValues[0] = r.U32();
  bar->uiValues[1] = r.U32();
  if (t->bars.Count() <= id) {
    uint32_t old = t->bars.Count();
    // Adding id 5 to an array of 2 makes it 6 long; slots 2 to 5 are zeroed so that FindBar
    // reports the skipped ids as free.
    t->bars.SetCount(id + 1);
    t->bars.ZeroRange(old, id + 1 - old);
  }
  t->bars[id] = bar;
  t->barOrder.Add(bar);
  // Sent once the bar is in both arrays, so a listener can already look it up by the id.
  ClockBroadcast(UI_MSG_MISSION_BAR_ADDED, &id);
  return 1;
}

uint32_t MissionCliRecvBarRemove(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = r.U32();
  MissionCliClockTables *t = ClockTables();
  ProgressBar *bar = FindBar(t, id);
  if (!bar)
    return ClockFault("MissionCli: removal of a missing progress bar");
  // Sent before anything is taken apart, so a listener can still read the bar by its id.
  ClockBroadcast(UI_MSG_MISSION_BAR_REMOVED, &id);
  for (uint32_t i = 0; i < t->barOrder.Count(); ++i) {
    if (t->barOrder[i] == bar) {
      // The ordered delete keeps the remaining bars in creation order.
      t->barOrder.DeleteOrdered(i);
      break;
    }
  }
  // The slot is cleared, not deleted, because a bar's index is its id; the id can then be added
  // again.
  t->bars[id] = nullptr;
  FreeBar(bar);
  return 1;
}

uint32_t MissionCliRecvBarValues(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = r.U32();
  ProgressBar *bar = FindBar(ClockTables(), id);
  if (!bar)
    return ClockFault("MissionCli: change of a missing progress bar");
  // These reads must keep the record's order: color, rate, value, then the two UI values. Captions
  // are left alone.
  bar->color = (int8_t)(uint8_t)r.U32();
  bar->rate = r.Float();
  bar->value = ClampUnit(r.Float());
  bar->uiValues[0] = r.U32();
  bar->uiValues[1] = r.U32();
  ClockBroadcast(UI_MSG_MISSION_BAR_CHANGED, &id);
  return 1;
}

uint32_t MissionCliRecvBarCaptions(const void *record, void *) {
  MsgRecordFields r(record);
  uint32_t id = r.U32();
  char16_t caption[MISSION_CLOCK_CAPTION_CHARS], caption2[MISSION_CLOCK_CAPTION_CHARS];
  r.Text(caption, MISSION_CLOCK_CAPTION_CHARS);
  r.Text(caption2, MISSION_CLOCK_CAPTION_CHARS);
  ProgressBar *bar = FindBar(ClockTables(), id);
  if (!bar)
    return ClockFault("MissionCli: change of a missing progress bar");
  // Both captions are replaced together, and an empty one becomes null, so a message cannot change
  // one and leave the other as it was without repeating it.
  MemFree(bar->caption);
  MemFree(bar->caption2);
  bar->caption = ClockDupOrNull(caption);
  bar->caption2 = ClockDupOrNull(caption2);
  ClockBroadcast(UI_MSG_MISSION_BAR_CHANGED, &id);
  return 1;
}

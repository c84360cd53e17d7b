// Tournament records, texts, pairing and the remembered instances.
#include "yv/ui/game/autotourn/atnmodel.h"

#include <map>

#include "base/os/exe/errdump/errassert.h"
#include "base/os/ostime.h"
#include "base/rtl/log.h"
#include "base/rtl/time.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcgame.h"

namespace {

// The number in a TEXT_PERIOD name is the period it serves. There is none for 3, because Schedule
// gives period 3 the text of period 2.
enum : uint32_t {
  TEXT_TITLE = 61756,
  TEXT_EXTRA = 63452,
  TEXT_COST = 69946,
  TEXT_LIMITS_0 = 59856,
  TEXT_LIMITS_1 = 61748,
  TEXT_SCHEDULE = 62465,
  TEXT_PERIOD_0 = 59861,
  TEXT_PERIOD_1 = 59862,
  TEXT_PERIOD_2 = 73510,
  TEXT_PERIOD_4 = 73511,
  TEXT_PERIOD_5 = 59879,
  TEXT_MONTH_JOIN = 88057,
  DATE_NUMERIC = 1,
  CLOCK_AM_PM = 2,
  GROUP_NAME_1 = 73507,
  GROUP_NAME_2_ALL = 73509,
  GROUP_NAME_2 = 73508,
};

// Tournament id to the instance last chosen. Null except between AtnContextCreate and
// AtnContextDestroy; the accessors assert on it.
std::map<uint32_t, uint32_t> *s_context;

// Only the active group filters; the flat and the full group take each party.
bool IsShown(uint32_t group, const AtnParty &p) {
  return group != ATN_GROUP_ACTIVE || p.active;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records

// Where the UI's fields sit in the server's record: the five 8-bit values
// are period, ticket, current round, instances and rounds; the five 16-bit
// values the format's two numbers, the two limits and the cost.
AtnTourn AtnTournFrom(const MissionCliTournament &m) {
  AtnTourn t = {};
  t.tournamentId = m.id;
  t.type = m.kind;
  t.titleTextId = m.nameTextId;
  t.descriptionTextId = m.value;
  t.startTime = m.time1;
  t.endTime = m.time2;
  t.nextTime = m.nextEvent;
  t.period = m.bytes[0];
  t.ticketType = m.bytes[1];
  t.currentRound = m.bytes[2];
  t.instanceCount = m.bytes[3];
  t.roundCount = m.bytes[4];
  // The same byte as the period, so in Schedule's cases 2 to 4 the format kind equals the period.
  t.formatKind = m.bytes[0];
  t.formatFirst = m.shorts[0];
  t.formatSecond = m.shorts[1];
  t.limitA = m.shorts[2];
  t.limitB = m.shorts[3];
  t.cost = m.shorts[4];
  t.extraNumber = m.value2;
  return t;
}

// The listing entry's opponent is its 16-bit value (0xffff and above: none);
// then the two statistic sets of four 8-bit and two 16-bit values, seed,
// active flag and number; the last 8-bit value is the status.
AtnParty AtnPartyFrom(const MissionCliListingEntry &e) {
  AtnParty p = {};
  // Name and tag are pointers into the entry, not copies: the party is good only while the entry
  // is kept unchanged.
  p.name = e.name;
  p.tag = e.tag;
  // The index is not checked against the party count here; AtnPairFill does that before using it.
  p.opponent = e.value == 0xffffffff ? -1 : (int32_t)e.value;
  for (uint32_t set = 0; set < 2; ++set)
    for (uint32_t i = 0; i < 6; ++i)
      p.stats[set].s[i] = e.fields[set * 6 + i];
  p.seed = e.fields[12];
  p.active = e.fields[13];
  p.number = e.fields[14];
  p.status = e.last;
  return p;
}

namespace {

// A registration's kind is the instance the party entered.
const AtnServices DEFAULT_SERVICES = {
    MissionCliGetTournament,       MissionCliNextTournament,          MissionCliGetTournamentCount,
    MissionCliGetTournamentParty,  MissionCliGetTournamentPartyCount, MissionCliGetTournamentType,
    MissionCliRequestTournamentParties,
};
// Not null at any time, as AtnSetServices replaces null by the defaults; the wrappers below call
// through it unchecked.
const AtnServices *s_services = &DEFAULT_SERVICES;

}  // namespace

const AtnServices *AtnDefaultServices() {
  return &DEFAULT_SERVICES;
}

// Keeps the pointer and copies nothing, so the table must outlive its use. Passing the returned
// pointer back restores the earlier table.
const AtnServices *AtnSetServices(const AtnServices *services) {
  const AtnServices *before = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return before;
}

bool AtnGetTourn(uint32_t id, AtnTourn *out) {
  // Id 0 means no tournament and does not reach the service. On failure *out is left as it was.
  const MissionCliTournament *m = id ? s_services->getTournament(id) : nullptr;
  if (!m)
    return false;
  *out = AtnTournFrom(*m);
  return true;
}

bool AtnNextTourn(uint32_t *cursor, AtnTourn *out) {
  const MissionCliTournament *m = s_services->nextTournament(cursor);
  if (!m)
    return false;
  *out = AtnTournFrom(*m);
  return true;
}

uint32_t AtnTournCount() {
  return s_services->tournamentCount();
}

bool AtnGetParty(uint32_t id, uint32_t instance, uint32_t index, AtnParty *out) {
  const MissionCliListingEntry *e = s_services->getParty(id, instance, index);
  if (!e)
    return false;
  *out = AtnPartyFrom(*e);
  return true;
}

uint32_t AtnPartyCount(uint32_t id, uint32_t instance) {
  return s_services->partyCount(id, instance);
}

uint32_t AtnRegisteredInstance(uint32_t id) {
  return s_services->registeredInstance(id);
}

void AtnRequestParties(uint32_t id, uint32_t instance) {
  s_services->requestParties(id, instance);
}

// ---------------------------------------------------------------------------
// Stage and texts

uint32_t AtnTournamentStage(const AtnTourn &t) {
  // Decided before the rounds are looked at: period 1 has stage 0 whatever its round numbers say.
  if (t.period == 1)
    return 0;
  // Tested before the last round, so a tournament with 0 rounds is at stage 1 and not 3. With 4
  // rounds, round 0 gives stage 1, rounds 1 to 3 give 2, and round 4 gives 3.
  if (t.currentRound == 0)
    return 1;
  if (t.currentRound == t.roundCount)
    return 3;
  return 2;
}

uint32_t AtnGroupName(uint32_t stage, uint32_t group) {
  if (stage == 1)
    return GROUP_NAME_1;
  // Stage 2 is the one for which AtnFillRows fills two groups, so here the group picks the header.
  if (stage == 2)
    return group == ATN_GROUP_ALL ? GROUP_NAME_2_ALL : GROUP_NAME_2;
  return ATN_NO_TEXT;
}

uint32_t AtnStatusText(uint32_t status) {
  // Indexed by status. Statuses 0 and 11 lie inside the table and still have no text.
  static const uint32_t TEXTS[14] = {ATN_NO_TEXT, 61760, 61761, 61762, 61763, 63121, 63126,
                                     61764,       61765, 63123, 63122, ATN_NO_TEXT, 63125, 63247};
  return status < 14 ? TEXTS[status] : ATN_NO_TEXT;
}

// Later starts compare true, and equal starts fall back to the higher id. A tournament compared
// with itself gives false, as a strict sort order needs.
bool AtnTournamentCompare(const AtnTourn &lhs, const AtnTourn &rhs) {
  if (lhs.startTime != rhs.startTime)
    return lhs.startTime > rhs.startTime;
  return lhs.tournamentId > rhs.tournamentId;
}

AtnMonthTexts AtnDescriptionMonthTexts(uint32_t month) {
  // Each row is in the member order a, c, s, r, p. Row 0 serves any month outside 1 to 12.
  static const AtnMonthTexts MONTHS[13] = {
      {10666, 10666, 10666, 10666, 10666}, {41160, 39732, 10696, 10690, 10666},
      {39738, 22084, 22072, 22078, 10696}, {10660, 10666, 41564, 39732, 10690},
      {10702, 41564, 22078, 22084, 39738}, {39738, 22078, 22072, 10690, 10666},
      {22066, 22084, 10690, 22078, 39732}, {10660, 22078, 39732, 41564, 39738},
      {10702, 10690, 22072, 10666, 41160}, {41564, 10696, 41160, 22066, 39732},
      {22072, 39732, 22084, 10702, 41564}, {41160, 22078, 10678, 22072, 22084},
      {10660, 10696, 10690, 10666, 39732},
  };
  return MONTHS[month <= 12 ? month : 0];
}

uint32_t AtnEndMonth(const AtnTourn &t) {
  // The conversion uses the machine's time zone, so an end near midnight at the edge of a month
  // can give different months on different machines.
  TimeDesc desc;
  TimeFileTimeToLocalDesc(TimeSecondsToFileTime(t.endTime), &desc);
  return desc.month;
}

const char16_t *AtnTitleInto(TextWordArray *buffer, const AtnTourn &t) {
  TextWordArray name;
  TextEncodeIdInto(&name, t.titleTextId);
  const char16_t *date = ConstTimeFormatDateNumeric(TimeSecondsToFileTime(t.startTime), 0);
  return TextEncodeIdArgsInto(buffer, TEXT_TITLE, TEXT_PARAM_CODED_FIRST, name.Ptr(),
                              TEXT_PARAM_CODED_FIRST + 1, date, 0);
}

namespace {

// One buffer for each line of the detail pane, so that all six texts can stand at the same time.
struct DetailBuffers {
  TextWordArray title, description, schedule, limits, extra, cost;
};
// Made by the first AtnBuildDetail and reused by later ones, which is why the texts last only
// until the next call.
DetailBuffers *s_detail;

// Builds the period's own phrase in inner, then wraps it in the common schedule text. Null, for an
// unknown period, hides the line.
const char16_t *Schedule(TextWordArray *out, const AtnTourn &t) {
  TextWordArray inner;
  switch (t.period) {
    case 0: {
      uint64_t start = TimeSecondsToFileTime(t.startTime);
      TextWordArray a, b, c;
      // Each formatted time goes into an array of its own before the next formatter call, so
      // nothing here depends on how long a formatter's result lasts. The clock formatter is called
      // twice, for start and end.
      TextAppendCoded(&a, ConstTimeFormatClock(start, CLOCK_AM_PM));
      TextAppendCoded(&b, ConstTimeFormatDateNumeric(start, DATE_NUMERIC));
      TextAppendCoded(&c, ConstTimeFormatClock(TimeSecondsToFileTime(t.endTime), CLOCK_AM_PM));
      TextEncodeIdArgsInto(&inner, TEXT_PERIOD_0, TEXT_PARAM_CODED_FIRST, a.Ptr(),
                           TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), TEXT_PARAM_CODED_FIRST + 2,
                           c.Ptr(), 0);
      break;
    }
    case 1: {
      uint64_t next = TimeSecondsToFileTime(t.nextTime);
      TextWordArray a, b;
      TextAppendCoded(&a, ConstTimeFormatClock(next, CLOCK_AM_PM));
      TextAppendCoded(&b, ConstTimeFormatDateNumeric(next, DATE_NUMERIC));
      TextEncodeIdArgsInto(&inner, TEXT_PERIOD_1, TEXT_PARAM_CODED_FIRST, a.Ptr(),
                           TEXT_PARAM_CODED_FIRST + 1, b.Ptr(), 0);
      break;
    }
    // Periods 2 and 3 share one text and 4 has its own; all three show the format's name instead
    // of a time.
    case 2:
    case 3:
    case 4: {
      TextWordArray name;
      TextAppendCoded(&name, ConstTournamentFormatName(t.formatKind, t.formatFirst,
                                                       t.formatSecond));
      TextEncodeIdArgsInto(&inner, t.period == 4 ? TEXT_PERIOD_4 : TEXT_PERIOD_2,
                           TEXT_PARAM_CODED_FIRST, name.Ptr(), 0);
      break;
    }
    case 5:
      TextEncodeIdInto(&inner, TEXT_PERIOD_5);
      break;
    default:
      // The period is the server's: an unknown one shows no schedule.
      LogMsgA(2, "Tournament %u has period %u", t.tournamentId, t.period);
      return nullptr;
  }
  return TextEncodeIdArgsInto(out, TEXT_SCHEDULE, TEXT_PARAM_CODED_FIRST, inner.Ptr(), 0);
}

const char16_t *Description(TextWordArray *out, const AtnTourn &t) {
  if (t.descriptionTextId == ATN_NO_TEXT)
    return nullptr;
  TextWordArray args[3];
  // Type 0 uses three fixed texts; any other type takes its arguments from the month in which the
  // tournament ends.
  if (t.type == 0) {
    TextEncodeIdInto(&args[0], 76871);
    TextEncodeIdInto(&args[1], 76873);
    TextEncodeIdInto(&args[2], 76875);
  } else {
    AtnMonthTexts m = AtnDescriptionMonthTexts(AtnEndMonth(t));
    TextWordArray c, s, r;
    TextEncodeIdInto(&c, m.c);
    TextEncodeIdInto(&s, m.s);
    TextEncodeIdInto(&r, m.r);
    TextEncodeIdInto(&args[0], m.a);
    // The second argument is itself a text joined from c, s and r. Together with a before it and p
    // after it, the five month texts fill three arguments.
    TextEncodeIdArgsInto(&args[1], TEXT_MONTH_JOIN, TEXT_PARAM_CODED_FIRST, c.Ptr(),
                         TEXT_PARAM_CODED_FIRST + 1, s.Ptr(), TEXT_PARAM_CODED_FIRST + 2,
                         r.Ptr(), 0);
    TextEncodeIdInto(&args[2], m.p);
  }
  return TextEncodeIdArgsInto(out, t.descriptionTextId, TEXT_PARAM_CODED_FIRST, args[0].Ptr(),
                              TEXT_PARAM_CODED_FIRST + 1, args[1].Ptr(),
                              TEXT_PARAM_CODED_FIRST + 2, args[2].Ptr(), 0);
}

}  // namespace

void AtnBuildDetail(const AtnTourn &t, AtnDetailTexts *out) {
  if (!s_detail)
    s_detail = new DetailBuffers();
  DetailBuffers &b = *s_detail;
  *out = {};
  // A zero leaves the null set by the clearing above, and so hides this line.
  if (t.extraNumber)
    out->extra = TextEncodeIdArgsInto(&b.extra, TEXT_EXTRA, TEXT_PARAM_NUM_FIRST, t.extraNumber, 0);
  TextWordArray ticket;
  // The ticket kind is the server's: one past the table names no ticket.
  TextEncodeIdInto(&ticket, t.ticketType < TOURNAMENT_TICKETS
                                ? ConstTournamentGetTicketName(t.ticketType)
                                : (uint32_t)ATN_NO_TEXT);
  out->cost = TextEncodeIdArgsInto(&b.cost, TEXT_COST, TEXT_PARAM_NUM_FIRST, t.cost,
                                   TEXT_PARAM_CODED_FIRST, ticket.Ptr(), 0);
  out->description = Description(&b.description, t);
  out->title = AtnTitleInto(&b.title, t);
  // The type is the server's too; anything but 1 reads as the party kind.
  out->limits = TextEncodeIdArgsInto(&b.limits, t.type == 1 ? TEXT_LIMITS_1 : TEXT_LIMITS_0,
                                     TEXT_PARAM_NUM_FIRST, t.limitA, TEXT_PARAM_NUM_FIRST + 1,
                                     t.limitB, 0);
  out->schedule = Schedule(&b.schedule, t);
}

// ---------------------------------------------------------------------------
// Party list

namespace {

void AddRow(TArray<AtnRow> *rows, uint32_t group, uint32_t stage, uint32_t kind,
            uint32_t party) {
  rows->Add(AtnRow{group, stage, kind, party});
}

}  // namespace

// Ends at the first index the reader refuses. A row stores the party's index in the instance, not
// its place in the list: of parties 0, 1 and 2 with 1 inactive, the active group gets rows for 0
// and 2.
void AtnFlatFill(uint32_t group, uint32_t stage, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows) {
  AtnParty p;
  for (uint32_t i = 0; read(param, i, &p); ++i)
    if (IsShown(group, p))
      AddRow(rows, group, stage, ATN_ROW_SINGLE, i);
}

// The server's opponent indices are checked, not trusted: one outside the
// instance, naming the party itself or a party that is gone leaves the
// party on its own row.
void AtnPairFill(uint32_t group, uint32_t stage, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows) {
  uint32_t count = 0;
  AtnParty p;
  // The total is needed first, because an opponent index can point ahead to a party not yet
  // visited.
  while (read(param, count, &p))
    ++count;
  // placed marks parties that already have a row in a pair; alone marks those held back for the
  // end.
  TArray<uint8_t> placed(64), alone(64);
  placed.SetCount(count);
  alone.SetCount(count);
  for (uint32_t i = 0; i < count; ++i)
    placed[i] = alone[i] = 0;
  // Alternates between 0 and 2 from pair to pair, so neighbouring pairs can be told apart: three
  // pairs get the kinds 0 1, 2 3, 0 1.
  uint32_t kind = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // A party already placed as an earlier one's opponent must not start a second pair.
    if (placed[i] || !read(param, i, &p) || !IsShown(group, p))
      continue;
    AtnParty opp;
    bool single = p.opponent < 0;
    if (!single) {
      uint32_t o = (uint32_t)p.opponent;
      // The range and self checks come before the read, so the reader is not asked for an index
      // outside the instance.
      if (o >= count || o == i || !read(param, o, &opp)) {
        LogMsgA(2, "Tournament party %u names opponent %d: not a party of the instance", i,
                p.opponent);
        single = true;
      } else if (opp.opponent != (int32_t)i || placed[o] ||
                 (p.status == ATN_STATUS_BOTH_OUT && opp.status == ATN_STATUS_BOTH_OUT)) {
        // A pair needs both sides to name each other. If 0 names 1 while 1 and 2 name each other,
        // 0 is held back, 1 and 2 become the pair, and 0 lists after them.
        single = true;
      }
    }
    if (single) {
      alone[i] = 1;
      continue;
    }
    uint32_t o = (uint32_t)p.opponent;
    AddRow(rows, group, stage, kind, i);
    // The opponent does not go through IsShown: an inactive party still lists in the active group
    // beside its active opponent. If it has the lower index, it is skipped in its own turn and
    // placed here in its partner's.
    AddRow(rows, group, stage, kind + 1, o);
    placed[i] = placed[o] = 1;
    alone[o] = 0;
    kind = kind == 0 ? 2 : 0;
  }
  // Singles follow the pairs in index order. Only parties that passed IsShown were marked, so the
  // group needs no second test; the fresh read drops a party that has gone since.
  for (uint32_t i = 0; i < count; ++i)
    if (alone[i] && !placed[i] && read(param, i, &p))
      AddRow(rows, group, stage, ATN_ROW_SINGLE, i);
}

// Adds to rows without clearing them, so a caller that wants a fresh list must empty it first.
void AtnFillRows(uint32_t stage, uint32_t sort, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows) {
  auto byStage = [&](uint32_t group) {
    // Sort 0 pairs opponents; any other choice lists the parties one by one in index order.
    if (sort != 0)
      AtnFlatFill(group, stage, read, param, rows);
    else
      AtnPairFill(group, stage, read, param, rows);
  };
  switch (stage) {
    // Stage 0 lists flat whatever the sort choice, so no pairing happens there.
    case 0:
      AtnFlatFill(ATN_GROUP_FLAT, stage, read, param, rows);
      break;
    case 1:
      byStage(ATN_GROUP_ACTIVE);
      break;
    case 2:
      byStage(ATN_GROUP_ACTIVE);
      // The full group repeats the active parties: at stage 2 an active party has a row in each of
      // the two groups.
      AtnFlatFill(ATN_GROUP_ALL, stage, read, param, rows);
      break;
    case 3:
      byStage(ATN_GROUP_ALL);
      break;
    // ATN_STAGE_UNKNOWN ends up here and adds no rows.
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Context

void AtnContextCreate() {
  // A second create without a destroy between would lose the first map.
  ASSERT_MSG(!s_context, "!s_context");
  s_context = new std::map<uint32_t, uint32_t>();
}

void AtnContextDestroy() {
  // Deleting null does nothing, so this may be called without a create before it. Clearing the
  // pointer lets AtnContextCreate run again.
  delete s_context;
  s_context = nullptr;
}

// The game context resets its siblings before it creates them.
void AtnContextReset() {
  if (s_context)
    s_context->clear();
}

uint32_t AtnContextGetInstance(uint32_t tournId) {
  ASSERT_MSG(s_context, "s_context");
  // Looks up without indexing, so asking about an unknown tournament adds no entry and
  // AtnContextCount counts only those that were set.
  auto it = s_context->find(tournId);
  return it == s_context->end() ? 0 : it->second;
}

void AtnContextSetInstance(uint32_t tournId, uint32_t instance) {
  ASSERT_MSG(s_context, "s_context");
  (*s_context)[tournId] = instance;
}

uint32_t AtnContextCount() {
  ASSERT_MSG(s_context, "s_context");
  return (uint32_t)s_context->size();
}

uint32_t AtnChooseInstance(uint32_t tournId, uint32_t a, uint32_t instanceCount,
                           uint32_t registered) {
  ASSERT_MSG(tournId, "m_tournId");
  // An instance asked for by number is taken and remembered without a check against instanceCount.
  if (!a) {
    a = AtnContextGetInstance(tournId);
    // The remembered number may be too high for the present count. With 3 instances and 5
    // remembered, it is dropped for the registered instance, or for 1 when there is none.
    if (!a || a > instanceCount) {
      a = registered ? registered : 1;
    }
  }
  // The fallback is remembered as well. If 1 was chosen before the party registered in instance 2,
  // a later call with 0 still gives 1.
  AtnContextSetInstance(tournId, a);
  return a;
}

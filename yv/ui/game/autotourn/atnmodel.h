// The tournament window's view of the mission client's tournaments: the
// fields of a tournament and of a party as the window reads them, the stage
// of a tournament, the texts built from them, the pairing of opponents and
// the remembered instance per tournament. UI thread only.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "engine/text/text.h"

struct MissionCliTournament;
struct MissionCliListingEntry;

enum : uint32_t {
  ATN_NO_TEXT = 100298,
  ATN_STATUS_BOTH_OUT = 5,  // two opponents with this status are not paired
  ATN_STAGE_UNKNOWN = 4,
  ATN_GROUP_FLAT = 0,
  ATN_GROUP_ACTIVE = 1,
  ATN_GROUP_ALL = 2,
  ATN_ROW_SINGLE = 4,
};

// ---- Records ---------------------------------------------------------------
struct AtnTourn {
  uint32_t tournamentId;
  uint32_t type;
  uint32_t titleTextId;
  uint32_t descriptionTextId;
  uint32_t startTime, endTime, nextTime;  // seconds since 2001-01-01
  uint32_t roundCount, currentRound;
  uint32_t instanceCount;
  uint32_t limitA, limitB;
  uint32_t extraNumber;
  uint32_t cost;
  uint32_t ticketType;
  uint32_t period;
  uint32_t formatKind, formatFirst, formatSecond;  // ConstTournamentFormatName's
};
struct AtnStats {
  uint32_t s[6];  // s1 to s6
};
struct AtnParty {
  const char16_t *name;
  const char16_t *tag;
  int32_t opponent;  // -1: none
  AtnStats stats[2];
  uint32_t seed;
  uint32_t active;
  uint32_t number;
  uint32_t status;
};

AtnTourn AtnTournFrom(const MissionCliTournament &m);
AtnParty AtnPartyFrom(const MissionCliListingEntry &e);
// False when the mission client no longer has it.
bool AtnGetTourn(uint32_t id, AtnTourn *out);
// The next tournament after *cursor (start at 0); false at the end.
bool AtnNextTourn(uint32_t *cursor, AtnTourn *out);
uint32_t AtnTournCount();
bool AtnGetParty(uint32_t id, uint32_t instance, uint32_t index, AtnParty *out);
uint32_t AtnPartyCount(uint32_t id, uint32_t instance);
// The instance in which the player's party is registered; 0 when none.
uint32_t AtnRegisteredInstance(uint32_t id);
void AtnRequestParties(uint32_t id, uint32_t instance);

// ---- Seams -----------------------------------------------------------------
// Where the window reads tournaments and parties: the mission client's
// tables, installed at start-up (AtnDefaultServices names them). Null
// restores the defaults; returns the table before.
struct AtnServices {
  const MissionCliTournament *(*getTournament)(uint32_t id);
  const MissionCliTournament *(*nextTournament)(uint32_t *cursor);
  uint32_t (*tournamentCount)();
  const MissionCliListingEntry *(*getParty)(uint32_t id, uint32_t instance, uint32_t index);
  uint32_t (*partyCount)(uint32_t id, uint32_t instance);
  uint32_t (*registeredInstance)(uint32_t id);
  uint32_t (*requestParties)(uint32_t id, uint32_t instance);
};
const AtnServices *AtnDefaultServices();
const AtnServices *AtnSetServices(const AtnServices *services);

// ---- Stage and texts -------------------------------------------------------
// 0 for period 1; 1 before the first round; 3 once the last round is
// reached; 2 in between.
uint32_t AtnTournamentStage(const AtnTourn &t);
// Text id of a party group's header; ATN_NO_TEXT for none.
uint32_t AtnGroupName(uint32_t stage, uint32_t group);
// Text id of a party status; ATN_NO_TEXT for an unknown one.
uint32_t AtnStatusText(uint32_t status);
// Whether lhs goes after rhs in the tournament list.
bool AtnTournamentCompare(const AtnTourn &lhs, const AtnTourn &rhs);

// The three arguments of a type-1 description, by the month of its end.
struct AtnMonthTexts {
  uint32_t a, c, s, r, p;
};
AtnMonthTexts AtnDescriptionMonthTexts(uint32_t month);
// The month of the end time on the local clock, as the schedule shows it.
uint32_t AtnEndMonth(const AtnTourn &t);
// The coded texts of the detail pane, null for a line that is hidden. They
// live until the next call.
struct AtnDetailTexts {
  const char16_t *title;
  const char16_t *description;
  const char16_t *schedule;
  const char16_t *limits;
  const char16_t *extra;
  const char16_t *cost;
};
void AtnBuildDetail(const AtnTourn &t, AtnDetailTexts *out);
// Text 61756 with the name and the numeric start date.
const char16_t *AtnTitleInto(TextWordArray *buffer, const AtnTourn &t);

// ---- Party list ------------------------------------------------------------
struct AtnRow {
  uint32_t group;
  uint32_t stage;
  uint32_t rowKind;  // 0/2 first of a pair, 1/3 second, 4 alone
  uint32_t party;
};
// Reads party index of the shown instance; false past the end or when gone.
typedef bool (*AtnPartyReader)(void *param, uint32_t index, AtnParty *out);
// The rows of group g, one per party.
void AtnFlatFill(uint32_t group, uint32_t stage, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows);
// The rows of group g with opponents paired; a party whose opponent cannot
// be paired lists on a row of its own after the pairs.
void AtnPairFill(uint32_t group, uint32_t stage, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows);
// Every row of an instance by stage and sort choice, group after group.
void AtnFillRows(uint32_t stage, uint32_t sort, AtnPartyReader read, void *param,
                 TArray<AtnRow> *rows);

// ---- Context ---------------------------------------------------------------
// The instance last looked at per tournament, for as long as the game UI
// context lives. Keyed by tournament id: the ids are the server's.
void AtnContextCreate();
void AtnContextDestroy();
void AtnContextReset();
uint32_t AtnContextGetInstance(uint32_t tournId);  // 0 when never set
void AtnContextSetInstance(uint32_t tournId, uint32_t instance);
uint32_t AtnContextCount();
// The instance to show for a tournament asked with instance a (0: the one
// remembered, else the registered one, else 1); remembers it.
uint32_t AtnChooseInstance(uint32_t tournId, uint32_t a, uint32_t instanceCount,
                           uint32_t registered);

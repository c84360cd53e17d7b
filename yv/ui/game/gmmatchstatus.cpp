// The match status display and its cards.
#include "yv/ui/game/gmmatchstatus.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/os/exe/errdump/errassert.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctltext.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frfont.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/programmer/programmer.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/mission/cli/mcgame.h"
#include "yv/ui/controls/uictl.h"
#include "yv/ui/game/gmdoll.h"
#include "yv/ui/uiapi.h"

namespace {

enum : uint32_t {
  MAP_GAME = 1,
  CONTAINER_STYLE = 160,
  NAME_STYLE = 256,
  TERRITORY_STYLE = 0x80100,
  RANK_STYLE = 256,
  PORTRAIT_STYLE = 0xF100,
  TEXT_RANK_LINE = 531,
  TEXT_RANK_LINE_16 = 61746,
  TEXT_NUMBER = 4,
  // Shown in place of a rating of 0.
  RATING_UNSET = 1000,
  TIMER_SHOW = 0,
  TIMER_HIDE = 1,
};
constexpr float PORTRAIT_SIZE = 96;
// Seconds, except TEXT_GAP, which is a distance: it separates the portrait from the text and one
// line from the next.
constexpr float FIRST_DELAY = 2, DELAY_STEP = 0.2f, SHOWN_SECONDS = 10, TEXT_GAP = 4;
constexpr float PI = 3.14159265358979f;
constexpr int32_t PORTRAIT_HIDDEN_PARTS = -129;

// Filled by position, so the entries must stay in the member order of GmMatchServices.
const GmMatchServices DEFAULTS = {
    MissionCliGetMap,       MissionCliGetMissionType, MissionCliEnumTeams,
    MissionCliFindTeam,     MissionCliGetTeamName,    MissionCliGetTeamColor,
    MissionCliGetTeamRank,  MissionCliGetTeamRating,  MissionCliGetTeamTerritory,
};
// s_given is the table the caller installed, kept only to be returned by the next installation;
// s_svc is the merged copy that the display calls, with each member set.
const GmMatchServices *s_given = &DEFAULTS;
GmMatchServices s_svc = DEFAULTS;

template <typename T>
void Keep(T *slot, T given) {
  if (given)
    *slot = given;
}

// ---- Container ------------------------------------------------------------------

struct Container {
  // angleStep and radius are worked out once from the number of teams at creation, and each layout
  // uses them.
  uint32_t m_frameId = 0;
  float angleStep = 0;
  float radius = 0;
};

// Sorts the teams by rank and creates one card for each, in that order. The keys belong to the
// caller, so they are copied while this runs and not kept.
void CreateContainer(const FrameMsgHdr *hdr, void *param) {
  const auto *teams = param ? *(const GmMatchTeams **)param : nullptr;
  ASSERT_MSG(teams && teams->count, "teamCount");
  Container *c = CtlRecordCreate<Container>(hdr);
  if (!c || !teams || !teams->count)
    return;
  c->m_frameId = hdr->frameId;
  FrameSetMouseFlags(hdr->frameId, 0, ~0u);
  // Unranked teams (rank 0) sort last.
  struct Ranked {
    uint32_t rank, key;
  };
  TArray<Ranked> order;
  for (uint32_t i = 0; i < teams->count; ++i) {
    const uint32_t rank = s_svc.teamRank(s_svc.findTeam(teams->keys[i], 0));
    // Rank 0 becomes the largest value: ranks 0, 5, 2 sort as 2, 5, 0.
    order.Add({rank ? rank : 0xFFFFFFFF, teams->keys[i]});
  }
  // The stable sort keeps teams of equal rank, and the unranked ones, in the order they were
  // listed.
  std::stable_sort(order.Ptr(), order.Ptr() + order.Count(),
                   [](const Ranked &a, const Ranked &b) { return a.rank < b.rank; });
  // Two teams appear together after 2 seconds; with four the cards follow at 2, 2.2, 2.4 and 2.6
  // seconds, best rank first.
  const float step = teams->count >= 3 ? DELAY_STEP : 0;
  for (uint32_t i = 0; i < order.Count(); ++i) {
    const float delay = FIRST_DELAY + step * (float)i;
    // The team key is the child code, from which the card finds its team. delay lives only for
    // this pass of the loop, so the card reads it while it is being created.
    FrameCreate(hdr->frameId, 0, (int32_t)order[i].key, GmMatchCardProc, (void *)&delay,
                nullptr);
  }
  c->angleStep = 2 * PI / (float)teams->count;
  c->radius = GmMatchRadius(teams->count);
}

// Walks the cards in child order and puts the centre of number i at the angle i * angleStep.
void LayoutContainer(const Container *c, const FrameLayoutRec *rec) {
  uint32_t i = 0;
  for (uint32_t card = FrameGetRelative(c->m_frameId, FRAME_RELATION_FIRST_CHILD, 0); card;
       card = FrameGetRelative(c->m_frameId, FRAME_RELATION_NEXT_CHILD, card), ++i) {
    FramePoint size = {0, 0};
    FrameMeasure(&size, card, FramePoint{rec->clientWidth, rec->clientHeight});
    const float angle = (float)i * c->angleStep;
    // Sine goes to x and cosine to y, and y grows upwards: angle 0 is the top, and growing angles
    // run clockwise. With four teams the step is a quarter turn, so the second card lies 200 to
    // the right of the middle.
    const float x = rec->clientWidth / 2 + std::sin(angle) * c->radius;
    const float y = rec->clientHeight / 2 + std::cos(angle) * c->radius;
    // x and y are the card's centre, while the rectangle starts at its lower left corner.
    FrameSetRect(card, {x - size.x / 2, y - size.y / 2}, size);
  }
}

// ---- Card ------------------------------------------------------------------------

struct Card {
  uint32_t m_frameId = 0;
};

uint32_t CardText(uint32_t card, uint32_t style, int32_t code, int32_t textStyle,
                  const char16_t *coded) {
  const uint32_t text = FrameCreate(card, style, code, CtlTextProc, nullptr, nullptr);
  FrameSetTextStyle(text, textStyle);
  CtlTextSetCodedText(text, coded);
  return text;
}

// Fills in the texts and the portrait once, then leaves the card invisible until its TIMER_SHOW
// runs out.
void CreateCard(const FrameMsgHdr *hdr, void *param) {
  // param points to the creator's argument pointer; without an argument the card shows with no
  // delay.
  const float delay = param && *(const float **)param ? **(const float **)param : 0;
  Card *card = CtlRecordCreate<Card>(hdr);
  if (!card)
    return;
  const uint32_t frame = hdr->frameId;
  card->m_frameId = frame;
  // The cast undoes the one made when the card was created, so any 32-bit key comes back
  // unchanged.
  const uint32_t team = s_svc.findTeam((uint32_t)FrameGetCode(frame), 0);
  ASSERT_MSG(team, "partyId");
  FrameSetMouseFlags(frame, 0, ~0u);
  CardText(frame, NAME_STYLE, GM_MATCH_CHILD_NAME, 8, s_svc.teamName(team));
  CardText(frame, TERRITORY_STYLE, GM_MATCH_CHILD_TERRITORY, 7,
           TextEncodeId(UiTerritoryGetNameTextId((int32_t)s_svc.teamTerritory(team))));
  const uint32_t rank = s_svc.teamRank(team), rating = s_svc.teamRating(team);
  // The rank is a coded text of its own, put into the line below as a parameter, so that a number
  // and the word for unranked fit the same line.
  const char16_t *rankText =
      rank ? TextEncodeIdArgs(TEXT_NUMBER, TEXT_PARAM_NUM_FIRST, rank, 0u)
           : TextEncodeId(GM_MATCH_TEXT_UNRANKED);
  const uint32_t line = s_svc.missionType() == 16 ? TEXT_RANK_LINE_16 : TEXT_RANK_LINE;
  CardText(frame, RANK_STYLE, GM_MATCH_CHILD_RANK, 0,
           TextEncodeIdArgs(line, TEXT_PARAM_CODED_FIRST, rankText, TEXT_PARAM_NUM_FIRST,
                            rating ? rating : (uint32_t)RATING_UNSET, 0u));
  const uint32_t portrait =
      FrameCreate(frame, PORTRAIT_STYLE, GM_MATCH_CHILD_PORTRAIT, GmDollProc, nullptr, nullptr);
  if (portrait) {
    FrameSetMouseFlags(portrait, 0, ~0u);
    FrameSetRect(portrait, {0, 0}, {PORTRAIT_SIZE, PORTRAIT_SIZE});
    FrameSendMessage(portrait, DOLL_MSG_SET_HIDDEN_PARTS, (void *)(intptr_t)PORTRAIT_HIDDEN_PARTS,
                     nullptr);
    uint32_t argb = 0;
    const uint32_t colorIndex = s_svc.teamColor(team);
    ConstColorGetTeamColor(&argb, colorIndex);
    const GmDollColor color = {argb, 1};
    FrameSendMessage(portrait, DOLL_MSG_SET_BACKGROUND_COLOR, (void *)&color, nullptr);
    FrameSendMessage(portrait, DOLL_MSG_SET_TEAM_COLOR, (void *)(uintptr_t)colorIndex, nullptr);
    const GmDollCamera camera = {1, 1};
    FrameSendMessage(portrait, DOLL_MSG_SET_CAMERA, (void *)&camera, nullptr);
    // The portrait takes its opacity by message and starts clear like the card; the tick handler
    // then keeps the two equal.
    const float clear = 0;
    FrameSendMessage(portrait, DOLL_MSG_SET_OPACITY, (void *)&clear, nullptr);
  }
  FrameSetOpacity(frame, 0);
  // The ticks drive the portrait's opacity during the fades.
  FrameRegisterMessage(frame, FRAME_MSG_TICK);
  FrameSetTimer(frame, TIMER_SHOW, delay);
}

void LayoutCard(uint32_t card, const FrameLayoutRec *rec) {
  const float width = rec->clientWidth - PORTRAIT_SIZE - TEXT_GAP;
  const float line = FrameGetFontHeight(card);
  float top = 0;
  // Relies on the codes of name, territory and rank being consecutive with the name first, since
  // the name sets the starting height.
  for (int32_t code = GM_MATCH_CHILD_NAME; code <= (int32_t)GM_MATCH_CHILD_RANK; ++code) {
    const uint32_t text = FrameGetChild(card, code);
    if (!text)
      continue;
    FramePoint size = {0, 0};
    // Measured at the fixed width, so a text that wraps reports its full height and pushes the
    // later lines down. A name lower than two lines still gets the room of two.
    FrameMeasure(&size, text, FramePoint{width, 0});
    // Each line below the one before: y grows upwards.
    if (code == GM_MATCH_CHILD_NAME)
      top = PORTRAIT_SIZE - std::max(size.y, 2 * line);
    else
      top -= TEXT_GAP;
    FrameSetRect(text, {PORTRAIT_SIZE + TEXT_GAP, top - size.y}, {width, size.y});
    top -= size.y;
  }
}

}  // namespace

// 100 for up to two teams, 200 for three or four, 240 above that.
float GmMatchRadius(uint32_t teams) {
  if (teams <= 2)
    return 100;
  return teams <= 4 ? 200 : 240;
}

bool GmMatchIsMatch(uint32_t mapKind, uint32_t missionType) {
  return mapKind == MAP_GAME && (missionType == 3 || missionType == 12 || missionType == 16);
}

void GmMatchShow(uint32_t parent) {
  if (!GmMatchIsMatch(s_svc.mapKind(), s_svc.missionType()))
    return;
  TArray<uint32_t> keys;
  s_svc.enumTeams(&keys);
  if (keys.Count() <= 1)
    return;
  // teams and keys are locals, so the container must take what it needs before FrameCreate
  // returns.
  const GmMatchTeams teams = {keys.Ptr(), keys.Count()};
  FrameCreate(parent, CONTAINER_STYLE, 0, GmMatchContainerProc, (void *)&teams, nullptr);
}

int32_t GmMatchContainerProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      CreateContainer(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Container>(hdr);
      break;
    case FRAME_MSG_LAYOUT:
      if (const Container *c = CtlRecordGet<Container>(hdr); c && param)
        LayoutContainer(c, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_CHILD_NOTIFY:
      // The card being destroyed is still in the child list at this point. If it is the first
      // child and has no next one, it is the last card, and the container goes too.
      if (const auto *n = (const FrameNotifyRec *)param;
          n && n->notifyId == FRAME_NOTIFY_CHILD_DESTROYING &&
          FrameGetRelative(hdr->frameId, FRAME_RELATION_FIRST_CHILD, 0) == n->childId &&
          !FrameGetRelative(hdr->frameId, FRAME_RELATION_NEXT_CHILD, n->childId))
        FrameFadeOpacity(hdr->frameId, 0, 0, 0, FRAME_FADE_DESTROY);
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

int32_t GmMatchCardProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CLASS_QUERY:
      return CtlClassQuery(hdr, param, extra, UiCtlTipProc);
    case FRAME_MSG_CREATE:
      CreateCard(hdr, param);
      break;
    case FRAME_MSG_DESTROY:
      CtlRecordDestroy<Card>(hdr);
      break;
    case FRAME_MSG_TICK:
      // Copies the card's current opacity to the portrait on every tick, so the doll fades in and
      // out with the texts.
      if (uint32_t portrait = FrameGetChild(hdr->frameId, GM_MATCH_CHILD_PORTRAIT)) {
        const float opacity = FrameGetOpacity(hdr->frameId);
        FrameSendMessage(portrait, DOLL_MSG_SET_OPACITY, (void *)&opacity, nullptr);
      }
      break;
    case FRAME_MSG_TIMER:
      if (const auto *timer = (const FrameTimerMsg *)param) {
        // TIMER_SHOW starts the fade in and the second timer together, so the ten seconds include
        // the fade in. A card with a delay of 2 starts to fade out at 12 seconds, and that fade
        // destroys it.
        if (timer->timerId == TIMER_SHOW) {
          FrameFadeOpacity(hdr->frameId, 0, 1, 1, 0);
          FrameSetTimer(hdr->frameId, TIMER_HIDE, SHOWN_SECONDS);
        } else if (timer->timerId == TIMER_HIDE) {
          FrameFadeOpacity(hdr->frameId, 1, 0, 0.5f, FRAME_FADE_DESTROY);
        }
      }
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        LayoutCard(hdr->frameId, (const FrameLayoutRec *)param);
      break;
    case FRAME_MSG_MEASURE:
      // Returns at once with the fixed card size, so the default handling can't replace it.
      if (auto *rec = (FrameMeasureRec *)param; rec && rec->desired) {
        *rec->desired = {(float)GM_MATCH_CARD_WIDTH, (float)GM_MATCH_CARD_HEIGHT};
        return 1;
      }
      break;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// Starts again from the defaults and lays the given members over them, so nothing of an earlier
// table remains. The function pointers are copied, but the table's address is kept and returned by
// the next call, so the table must live that long.
const GmMatchServices *GmMatchSetServices(const GmMatchServices *services) {
  const GmMatchServices *previous = s_given;
  s_given = services ? services : &DEFAULTS;
  s_svc = DEFAULTS;
  const GmMatchServices &g = *s_given;
  Keep(&s_svc.mapKind, g.mapKind);
  Keep(&s_svc.missionType, g.missionType);
  Keep(&s_svc.enumTeams, g.enumTeams);
  Keep(&s_svc.findTeam, g.findTeam);
  Keep(&s_svc.teamName, g.teamName);
  Keep(&s_svc.teamColor, g.teamColor);
  Keep(&s_svc.teamRank, g.teamRank);
  Keep(&s_svc.teamRating, g.teamRating);
  Keep(&s_svc.teamTerritory, g.teamTerritory);
  return previous;
}

const GmMatchServices *GmMatchDefaultServices() {
  return &DEFAULTS;
}

// The integer and float character event dispatchers.
#include "yv/char/cli/ccevent.h"

#include <cstring>

#include "base/os/exe/errdump/errassert.h"
#include "base/rtl/log.h"
#include "engine/agent/agent.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charcli_internal.h"
#include "yv/char/cli/charmsg.h"

namespace {

// eventArgs index of the words of events 23 to 27.
enum : uint32_t {
  // The index is the event type minus 23.
  ARG_23 = 0,
  ARG_24 = 1,
  ARG_25 = 2,
  ARG_26 = 3,
  ARG_27 = 4,
};

// Added to the word of event 23 when event 28 plays the emote: 1 becomes 17.
constexpr uint32_t EMOTE_FLAG_REPEAT = 0x10;
// Ties the display record to its layout: one word and two words per slot come before the model, so
// 1 + 2 * 5 = 11.
constexpr uint32_t DISPLAY_WORD_MODEL = 11;

// Creates display records on demand: agent 7 on an empty array makes eight. New records start as
// zeros, including those of the ids in between.
CharCliAgentDisplay *EventDisplay(uint32_t agent) {
  TArray<CharCliAgentDisplay> &displays = CharCliGetContext()->agentDisplays;
  if (agent >= displays.Count()) {
    const uint32_t from = displays.Count();
    displays.SetCount(agent + 1);
    displays.ZeroRange(from, agent + 1 - from);
  }
  return &displays[agent];
}

// The context's side of an event, which holds for a synthetic client too.
void ApplyIntState(CharCliContext *c, uint32_t type, uint32_t agent, uint32_t source,
                   uint32_t value) {
  switch (type) {
    case 0: EventDisplay(agent)->composite = value; break;
    // Kept until the next float event of type 16 to 18, 55 or 56 uses and clears it.
    case 10: c->statAnimValue = value; break;
    // Here source is a slot index and not an agent; CharEventDispatchInt has already checked its
    // range.
    case 14: EventDisplay(agent)->equipment[source] = value; break;
    case 15: EventDisplay(agent)->dyes[source] = value; break;
    case 23: c->eventArgs[ARG_23] = value; break;
    case 24: c->eventArgs[ARG_24] = value; break;
    case 25: c->eventArgs[ARG_25] = value; break;
    case 26: c->eventArgs[ARG_26] = value; break;
    case 27: c->eventArgs[ARG_27] = value; break;
    case 36: EventDisplay(agent)->model = value; break;
    case 37:
      static_assert(DISPLAY_WORD_MODEL == 1 + 2 * CHAR_AGENT_DISPLAY_SLOTS);
      EventDisplay(agent)->model = value;
      // The host call sits with the state and not with the views, so it is made for a synthetic
      // client too.
      CharCliObjGetHost()->heroLevel(agent, value);
      break;
    // The word to store arrives in the agent field, so 0 is a legal value there.
    case 64: c->createValue = agent; break;
    default: break;
  }
}

void CallIntView(const uint32_t *args, uint32_t type, uint32_t agent, uint32_t source,
                 uint32_t value) {
  // Types without a case, such as 5, 10 or 23 to 27, call no view.
  switch (type) {
    case 0:
    case 14:
    case 15: CharCliViewSend(CHAR_VIEW_REAPPLY_COMPOSITE, agent); break;
    case 1: CharCliViewSend(CHAR_VIEW_QUEUE_HIT, agent); break;
    case 2: CharCliViewSend(CHAR_VIEW_QUEUE_IMPACT, agent); break;
    case 3: CharCliViewSend(CHAR_VIEW_QUEUE_ATTACK_END, agent); break;
    case 4: CharCliViewSend(CHAR_VIEW_QUEUE_ATTACK, agent, source, 0); break;
    // 6 and 7 share one command; its third argument is 1 for the first and 0 for the second.
    case 6: CharCliViewSend(CHAR_VIEW_QUEUE_AURA, agent, value, 1); break;
    case 7: CharCliViewSend(CHAR_VIEW_QUEUE_AURA, agent, value, 0); break;
    case 9: CharCliViewSend(CHAR_VIEW_QUEUE_UI_NOTICE, agent); break;
    case 11: CharCliViewSend(CHAR_VIEW_ATTACH_PROP, agent, value); break;
    case 12: CharCliViewSend(CHAR_VIEW_DETACH_PROPS, agent); break;
    case 13: CharCliViewSend(CHAR_VIEW_QUEUE_COMPOSITE_EFFECT, agent); break;
    case 19: CharCliViewSend(CHAR_VIEW_MARK_NEXT_ATTACK, agent); break;
    case 20: CharCliViewSend(CHAR_VIEW_QUEUE_EFFECT_AT, agent, source, value); break;
    // Unlike 20, this one ignores the source and names the agent twice.
    case 21: CharCliViewSend(CHAR_VIEW_QUEUE_EFFECT_AT, agent, agent, value); break;
    case 22:
      // A word of 0 counts as not set, and the first one set wins: event 26, then 27, then 25.
      // Only if all three are 0 does the emote run, with the words of 24 and 23. Words that lose
      // are not kept for later, since the dispatcher clears all five afterwards.
      if (args[ARG_26])
        CharCliViewSend(CHAR_VIEW_QUEUE_GESTURE, agent, value, args[ARG_26]);
      else if (args[ARG_27])
        CharCliViewSend(CHAR_VIEW_QUEUE_GESTURE_EFFECT, agent, value, args[ARG_27]);
      else if (args[ARG_25])
        CharCliViewSend(CHAR_VIEW_QUEUE_CLASS_GESTURE, agent, value, args[ARG_25]);
      else
        CharCliViewSend(CHAR_VIEW_QUEUE_EMOTE, agent, value, args[ARG_24], args[ARG_23]);
      break;
    case 28:
      // Does not look at the words of 25 to 27, so this event is an emote in every case.
      CharCliViewSend(CHAR_VIEW_QUEUE_EMOTE, agent, value, args[ARG_24],
                      args[ARG_23] | EMOTE_FLAG_REPEAT);
      break;
    case 29: CharCliViewSend(CHAR_VIEW_SET_GLOW, agent, value); break;
    case 30: CharCliViewSend(CHAR_VIEW_SET_GUILD, agent, value); break;
    case 31: CharCliViewSend(CHAR_VIEW_RETINT_GUILD, agent, value); break;
    case 32:
      // Shows in the view what the same event does to the energy pool: rate 0 and a full fraction.
      // Index 1 stands for energy here, 0 for health.
      CharCliViewSend(CHAR_VIEW_QUEUE_LOCAL_RATE, agent, 1, 0, 0, 0, 0.0f);
      CharCliViewSend(CHAR_VIEW_SET_LOCAL_FRACTION, agent, 1, 0, 0, 0, 1.0f);
      break;
    // The integer event brings no duration of its own and uses 0.4; float event 63 sends its value
    // instead.
    case 35: CharCliViewSend(CHAR_VIEW_QUEUE_KNOCKDOWN, agent, 0, 0, 0, 0, 0.4f); break;
    case 36: CharCliViewSend(CHAR_VIEW_SET_LEVEL, agent, value); break;
    case 37: CharCliViewSend(CHAR_VIEW_QUEUE_LEVEL, agent, value); break;
    case 38: CharCliViewSend(CHAR_VIEW_QUEUE_EVADE, agent, source, value); break;
    case 39: CharCliViewSend(CHAR_VIEW_QUEUE_PICK_UP, agent, value); break;
    case 41: CharCliViewSend(CHAR_VIEW_QUEUE_MAX, agent, 0, value); break;
    case 42: CharCliViewSend(CHAR_VIEW_QUEUE_MAX, agent, 1, value); break;
    case 45:
    case 57: CharCliViewSend(CHAR_VIEW_FIND, agent); break;
    case 46: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_HIT, agent); break;
    case 47: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_IMPACT, agent); break;
    case 48: {
      // The record lives on the stack, so its address is good only until broadcast returns.
      const CharCliEventNotice notice = {agent, value};
      CharCliObjGetHost()->broadcast(UI_MSG_CHAR_EVENT_NOTICE, &notice);
      break;
    }
    case 49: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_END, agent); break;
    case 50: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_ATTACK, agent, source, value); break;
    case 54: CharCliViewSend(CHAR_VIEW_QUEUE_VALUE_TEXT, agent, 0, value); break;
    case 58: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_RELEASE, agent); break;
    case 59: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_INTERRUPT, agent); break;
    case 60: CharCliViewSend(CHAR_VIEW_QUEUE_SKILL_CAST, agent, source, value); break;
    case 65: CharCliViewSend(CHAR_VIEW_SET_TEAM_COLOR, agent, value); break;
    case 66: CharCliViewSend(CHAR_VIEW_SET_POSE_VARIANT, agent, value); break;
    default: break;
  }
}

// Integer events that only set the context's words; the agent field may
// then be 0.
bool ContextOnly(uint32_t type) {
  // These are the types whose cases in ApplyIntState write to the context and to no agent record;
  // the two lists have to change together.
  return type == 10 || (type >= 23 && type <= 27) || type == 64;
}

float FloatOf(uint32_t bits) {
  float value;
  // Takes the bits over unchanged, as a numeric conversion would turn the pattern 0x3FC00000 into
  // about 1.07 billion and not 1.5.
  memcpy(&value, &bits, sizeof value);
  return value;
}

}  // namespace

// Runs an event through pools, character object, context state and view in that order, and last
// clears the gesture words. The view commands for 0, 14 and 15 name only the agent, so the display
// words have to be stored before they are sent.
void CharEventDispatchInt(uint32_t type, uint32_t agent, uint32_t source, uint32_t value) {
  CharCliContext *c = CharCliGetContext();
  // The source field carries an equipment slot here; one beyond would
  // write past the display record.
  if ((type == 14 || type == 15) && source >= CHAR_AGENT_DISPLAY_SLOTS) {
    LogMsgA(2, "CharEventDispatchInt(type %u, agent %u): slot %u out of range, ignored", type, agent,
            source);
    return;
  }
  CharCliAgentPoolsOnIntEvent(CharCliAgentPoolsGet(agent), AgentGetTime(), type, value);
  CharCliCharacter *character = CharCliCharacterGet(agent);
  // An agent without a character object still gets its pools, display state and view command.
  if (character) {
    CharCliCharacterOnEvent(character, type, source, value);
    // The attack types 4, 50 and 60 turn the character to its opponent; a source of 0 names nobody
    // to turn to.
    if ((type == 4 || type == 50 || type == 60) && source)
      CharCliCharacterTurnToward(character, source);
  }
  ApplyIntState(c, type, agent, source, value);
  // Synthetic clients stop here with their state complete, and types above 66 have no view
  // command.
  if (!(c->clientFlags & CHAR_CLIENT_FLAG_SYNTH) && type <= CHAR_EVENT_INT_MAX)
    CallIntView(c->eventArgs, type, agent, source, value);
  // The words serve one gesture only and are cleared even when no view was called, or a synthetic
  // client would carry them into its next gesture.
  if (type == 22 || type == 28) {
    for (uint32_t &word : c->eventArgs)
      word = 0;
  }
}

// The float counterpart of CharEventDispatchInt: pools and character first, then one view command
// unless the client is synthetic.
void CharEventDispatchFloat(uint32_t type, uint32_t agent, uint32_t source, float value) {
  CharCliContext *c = CharCliGetContext();
  CharCliAgentPoolsOnFloatEvent(CharCliAgentPoolsGet(agent), AgentGetTime(), type, value);
  if (CharCliCharacter *character = CharCliCharacterGet(agent))
    CharCliCharacterOnFloatEvent(character, type, value);
  const bool view = !(c->clientFlags & CHAR_CLIENT_FLAG_SYNTH);
  // Read once up front, because some cases reset the context's word.
  const uint32_t statAnim = c->statAnimValue;
  switch (type) {
    case 16:
    case 17:
    case 18:
      if (view)
        CharCliViewSend(CHAR_VIEW_QUEUE_HEALTH_CHANGE, agent, source, statAnim, type - 16, 0, value);
      // Outside the view check, so the value is used up for a synthetic client too.
      c->statAnimValue = 0;
      break;
    // The subtraction yields the pool index the view expects: 0 for health at 33, 1 for energy at
    // 34.
    case 33:
    case 34:
      if (view)
        CharCliViewSend(CHAR_VIEW_SET_LOCAL_FRACTION, agent, type - 33, 0, 0, 0, value);
      break;
    case 43:
    case 44:
      if (view)
        CharCliViewSend(CHAR_VIEW_QUEUE_LOCAL_RATE, agent, type - 43, 0, 0, 0, value);
      break;
    // Passes 0 in place of the stored animation value and leaves that value waiting for a later
    // event.
    case 52:
    case 53:
      if (view)
        CharCliViewSend(CHAR_VIEW_QUEUE_STAT_CHANGE, agent, source, 0, 0, type - 52, value);
      break;
    // Same command as 52 and 53, but with 1 as the fourth argument and with the stored animation
    // value, which is then cleared.
    case 55:
    case 56:
      if (view)
        CharCliViewSend(CHAR_VIEW_QUEUE_STAT_CHANGE, agent, source, 1, statAnim, type - 55, value);
      c->statAnimValue = 0;
      break;
    case 61:
      if (view)
        CharCliViewSend(CHAR_VIEW_SET_NEXT_ACTIVATION, agent, 0, 0, 0, 0, value);
      break;
    case 62:
      if (view)
        CharCliViewSend(CHAR_VIEW_SET_STAT, agent, 0, 0, 0, 0, value);
      break;
    case 63:
      if (view)
        CharCliViewSend(CHAR_VIEW_QUEUE_KNOCKDOWN, agent, 0, 0, 0, 0, value);
      break;
    default: break;
  }
}

// True means the message was one of the four handled here, even if it was too short or its agent
// was refused; only foreign ids return false.
bool CharCliEventRecv(const CharRecvCall *call) {
  const uint32_t *v = call->values;
  const uint32_t id = call->messageId;
  if (id != 160 && id != 161 && id != 163 && id != 164)
    return false;
  // 161 and 164 are laid out as type, agent, source, value. 160 and 163 leave the source out,
  // which moves the value from index 3 to index 2.
  const bool from = id == 161 || id == 164;
  const uint32_t need = from ? 4 : 3;
  // Has to come before any word of v is read.
  if (call->valueCount < need) {
    LogMsgA(2, "CharCliEventRecv(message %u): %u values, ignored", id, call->valueCount);
    return true;
  }
  const uint32_t source = from ? v[2] : 0;
  const uint32_t value = v[need - 1];
  const bool integer = id == 160 || id == 161;
  // Runs after the length check, since the agent is v[1]. Only integer events are excused from it:
  // a float event numbered 24 with agent 0 is still refused.
  if (!(integer && ContextOnly(v[0])) && !CharCliRecvAgentValid(call, 1))
    return true;
  if (integer)
    CharEventDispatchInt(v[0], v[1], source, value);
  else
    CharEventDispatchFloat(v[0], v[1], source, FloatOf(value));
  return true;
}

/*
 * Turns the server's chat, dialogue, hint and agent messages into UI broadcasts. Long text arrives
 * in fragments that gather in two context buffers, one for chat and one for dialogue, until a
 * closing message names the speaker, sends the text and empties the buffer. CharCliChatRecv is the
 * way in: it checks a message's counts against a table, then broadcasts directly or calls a
 * helper. Output goes through a replaceable host, and most payloads are built on the stack with
 * borrowed text, so a receiver must copy what it wants to keep.
 */
#include "yv/char/cli/ccchat.h"

#include <cmath>
#include <cstring>

#include "base/os/exe/heap.h"
#include "base/rtl/log.h"
#include "base/rtl/str.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccdata.h"
#include "yv/char/cli/ccobj.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// Appended to a chat line by the speaker's sex.
constexpr uint32_t TEXT_ID_CHAT_MALE = 10;
constexpr uint32_t TEXT_ID_CHAT_FEMALE = 11;

// With these entries nobody counts as ignored, so no line is held back on that ground until
// another host is set.
const CharCliChatHost DEFAULT_HOST = {
    CharCliBroadcast,
    [](const char16_t *) { return false; },
    CharCliCharacterTurnToward,
};

// Not null at any time, since CharCliChatSetHost swaps null for the default; callers use it
// unchecked.
const CharCliChatHost *s_host = &DEFAULT_HOST;

void Broadcast(uint32_t message, const void *payload = nullptr) {
  s_host->broadcast(message, payload);
}

// Gives the speech notice a single form for a missing text, so null and an empty string look the
// same to its receiver.
const char16_t *NoneWhenEmpty(const char16_t *text) {
  return text && *text ? text : nullptr;
}

// Appends a fragment at the buffer's terminator, terminator included. The
// server closes each line with its own message; until then the buffer is
// capped so that a stream of fragments cannot grow it without end.
void AppendFragment(TArray<char16_t> *buffer, const char16_t *text, const char *operation) {
  // The count includes the terminator, so new text starts on top of it. With "ab" held as 3 units,
  // adding "cd" starts at 2 and leaves 5 units.
  const uint32_t start = buffer->Count() ? buffer->Count() - 1 : 0;
  const uint32_t units = StrLen(text) + 1;
  // Checked before the buffer grows, terminator included. A fragment that does not fit is dropped
  // whole and the text gathered so far stays.
  if (start + units > CHAR_CHAT_TEXT_MAX) {
    LogMsgA(2, "%s (%u units): text past %u units, fragment dropped", operation, units - 1,
            CHAR_CHAT_TEXT_MAX);
    return;
  }
  buffer->SetCount(start + units);
  memcpy(buffer->Ptr() + start, text, units * sizeof(char16_t));
}

// The gathered chat text when it may be shown (empty or a well-formed
// coded string); null after logging otherwise.
const char16_t *ChatText(CharCliContext *c) {
  // An empty buffer has no terminator to read, so a constant empty string stands in for it.
  // Otherwise the result points into the buffer and holds only until that is changed.
  if (!c->chatText.Count())
    return u"";
  if (TextValidateCoded(c->chatText.Ptr()))
    return c->chatText.Ptr();
  LogMsgA(2, "Invalid coded string received from server");
  return nullptr;
}

const char16_t *Filter(const char16_t *text) {
  return TextFilterCoded(text, TEXT_PARAM_FILTER_FIRST, TEXT_PARAM_FILTER_FIRST + 2,
                         CharCliPlayerGetDisplayName);
}

// A player's line: null when it is not to be shown (a broken buffer, a
// sender id with class bits or an ignored sender), else the filtered text.
const char16_t *PlayerLineText(CharCliContext *c, uint32_t sender, const char *operation) {
  const char16_t *text = ChatText(c);
  if (!text)
    return nullptr;
  // Refused before the name lookup, since an id with class bits set does not name a player.
  if (sender & CHAR_CLASS_BASE_MASK) {
    LogMsgA(2, "%s (sender %u): !(playerId & CHAR_CLASS_BASE_MASK), ignored", operation, sender);
    return nullptr;
  }
  // Sender 0 has no name to look up, and ChatLine takes it to mean the local player, so it skips
  // the ignore check. A sender whose name is not known cannot be matched either, and the line is
  // shown.
  if (sender) {
    const char16_t *name = CharCliPlayerGetName(sender);
    if (name && s_host->isIgnored(name))
      return nullptr;
  }
  return Filter(text);
}

void ChatLine(uint32_t sender, uint32_t channel) {
  CharCliContext *c = CharCliGetContext();
  if (const char16_t *text = PlayerLineText(c, sender, "CharCliChatLine")) {
    const uint32_t speaker = sender ? sender : c->playerId;
    // A speaker outside the player table has no appearance to read; the line still goes out, just
    // without the added text.
    if (speaker < c->players.Count()) {
      const uint32_t appearance = c->players[speaker].info[CHAR_PLAYER_INFO_APPEARANCE];
      // Slot value 1 selects the male text and any other value the female one.
      const bool male = CharDataAppearanceDecodeSlot(CHAR_APPEARANCE_SEX, appearance) == 1;
      text = TextConcatId(text, male ? TEXT_ID_CHAT_MALE : TEXT_ID_CHAT_FEMALE);
    }
    const CharCliChatLine line = {channel, text};
    Broadcast(UI_MSG_CHAT_LINE, &line);
  }
  // Emptied after the broadcast, because the text sent comes from this buffer, and also when the
  // line was refused, or its text would be joined to the front of the next line.
  c->chatText.SetCount(0);
}

// Shares the checks of ChatLine but adds no text for the speaker's sex. The sender id goes to the
// receiver as it came, 0 included.
void ChatPlayerLine(uint32_t sender, uint32_t channel) {
  CharCliContext *c = CharCliGetContext();
  if (const char16_t *text = PlayerLineText(c, sender, "CharCliChatPlayerLine")) {
    const CharCliChatPlayerLine line = {channel, text, sender};
    Broadcast(UI_MSG_CHAT_PLAYER_LINE, &line);
  }
  c->chatText.SetCount(0);
}

// Needs only a well-formed text: the ignore check is for players and is not made for an agent.
void ChatAgentLine(uint32_t agent, uint32_t channel, const char16_t *shortName) {
  CharCliContext *c = CharCliGetContext();
  if (const char16_t *text = ChatText(c)) {
    const CharCliChatAgentLine line = {channel, Filter(text), shortName, agent, 0};
    Broadcast(UI_MSG_CHAT_AGENT_LINE, &line);
  }
  c->chatText.SetCount(0);
}

void ChatNamedLine(uint32_t channel, const char16_t *senderName, const char16_t *tag) {
  CharCliContext *c = CharCliGetContext();
  if (const char16_t *text = ChatText(c)) {
    // No player id comes with this line, so the ignore check uses the name in the message. An
    // ignored sender's text is still emptied from the buffer below.
    if (!s_host->isIgnored(senderName)) {
      const CharCliChatNamedLine line = {channel, Filter(text), senderName, tag};
      Broadcast(UI_MSG_CHAT_NAMED_LINE, &line);
    }
  }
  c->chatText.SetCount(0);
}

// Turns the controlled character, if there is one, toward the speaking agent before the dialogue
// is announced.
void DialogText(uint32_t agent) {
  CharCliContext *c = CharCliGetContext();
  if (c->playerControlledChar)
    s_host->turnToward(c->playerControlledChar, agent);
  // With no gathered text the dialogue is still broadcast, with a null text in place of an empty
  // string.
  const char16_t *text = c->dialogText.Count() ? c->dialogText.Ptr() : nullptr;
  const CharCliChatDialog dialog = {1, agent, text};
  Broadcast(UI_MSG_CHAT_DIALOG, &dialog);
  c->dialogText.SetCount(0);
}

// The list owns its texts, which are copies made when message 186 adds an entry, so they are freed
// before the entries go.
void AnimsClear(CharCliContext *c) {
  for (uint32_t i = 0; i < c->animList.Count(); ++i)
    MemFree(c->animList[i].text);
  c->animList.Clear();
}

// Both lists hold bare pointers, so their texts are freed before each list is cleared. The
// broadcast comes last, when a receiver that reads the context finds it already reset.
void MapStateReset() {
  CharCliContext *c = CharCliGetContext();
  AnimsClear(c);
  for (uint32_t i = 0; i < c->questInfoTable.Count(); ++i) {
    if (c->questInfoTable[i].text)
      MemFree(c->questInfoTable[i].text);
  }
  c->questInfoTable.Clear();
  // The next position sync goes out whatever the position.
  c->syncedPosition = {INFINITY, INFINITY, 0, 0};
  Broadcast(UI_MSG_CHAT_MAP_STATE_RESET);
}

void Hint(const uint32_t *v, const char16_t *text) {
  const uint32_t hintId = v[0];
  // This bit marks hint ids of the client's own, so an id from the server that carries it is
  // refused.
  if (hintId & CHAR_CHAT_HINT_ID_BIT_CLIENT) {
    LogMsgA(2, "CharCliHint (hintId %#x): !(hintId & UiMsgHint::HINT_ID_BIT_CLIENT), ignored",
            hintId);
    return;
  }
  // The second value is scaled by 1000 with 500 added: 3 becomes 3500, and 0 still gives 500. It
  // follows the third value in the notice.
  const CharCliChatHint hint = {hintId, text, v[2], v[1] * 1000 + 500, v[3]};
  Broadcast(UI_MSG_CHAT_HINT, &hint);
}

void AgentNotice(uint32_t agent, uint32_t kind, uint32_t value) {
  switch (kind) {
    case 0: {
      // The second flag is masked but not shifted, so a value of 3 gives 1 and 2; test it for
      // nonzero, not for 1.
      const CharCliChatAgentFlags flags = {agent, value & 1, value & 2};
      Broadcast(UI_MSG_CHAT_AGENT_NOTICE_0, &flags);
      break;
    }
    case 1: {
      // Words not listed are zero, as aggregate initialization fills in the rest.
      const CharCliChatWords words = {{agent}};
      Broadcast(UI_MSG_CHAT_AGENT_NOTICE_1, &words);
      break;
    }
    case 2: {
      const CharCliChatWords words = {{agent, value}};
      Broadcast(UI_MSG_CHAT_AGENT_NOTICE_2, &words);
      break;
    }
    case 3:
    case 4:
    case 5:
      // Needs the three message ids to be consecutive: kind 5 gives the first plus 2. These carry
      // no payload, and a kind above 5 broadcasts nothing.
      Broadcast(UI_MSG_CHAT_AGENT_NOTICE_3 + (kind - 3));
      break;
  }
}

// Values and texts each message needs before it is looked at.
struct Shape {
  uint32_t id;
  uint32_t values;
  uint32_t texts;
};
// Each row is a message id, then the least number of values and of texts. A case in
// CharCliChatRecv is reached only if its id has a row here, and the row must cover the highest
// index that case reads.
const Shape s_shapes[] = {
    {52, 0, 1},  {61, 2, 2},  {69, 2, 0},  {70, 3, 0},  {71, 5, 0},  {93, 0, 1},
    {94, 2, 0},  {95, 2, 1},  {96, 1, 2},  {97, 2, 0},  {107, 2, 0}, {122, 4, 1},
    {123, 1, 0}, {126, 3, 1}, {128, 0, 1}, {129, 1, 0}, {131, 3, 0}, {159, 2, 2},
    {166, 1, 1}, {172, 0, 0}, {185, 0, 0}, {186, 1, 1}, {187, 0, 0}, {193, 3, 2},
    {254, 1, 1},
};

}  // namespace

// Only the pointer is kept, so the host must outlive its use. The previous one is returned so that
// a caller can put it back.
const CharCliChatHost *CharCliChatSetHost(const CharCliChatHost *host) {
  const CharCliChatHost *previous = s_host;
  s_host = host ? host : &DEFAULT_HOST;
  return previous;
}

const CharCliChatHost *CharCliChatDefaultHost() {
  return &DEFAULT_HOST;
}

bool CharCliChatRecv(const CharRecvCall *call) {
  const Shape *shape = nullptr;
  for (const Shape &s : s_shapes) {
    if (s.id == call->messageId)
      shape = &s;
  }
  if (!shape)
    return false;
  // A short message still returns true: it belongs here and is dropped, while false means the id
  // is not handled here. Extra values or texts are accepted.
  if (call->valueCount < shape->values || call->textCount < shape->texts) {
    LogMsgA(2, "CharCliChatRecv (message %u): %u values, %u texts, ignored", call->messageId,
            call->valueCount, call->textCount);
    return true;
  }
  const uint32_t *v = call->values;
  const char16_t *const *t = call->texts;
  CharCliContext *c = CharCliGetContext();
  switch (call->messageId) {
    case 93:
      AppendFragment(&c->chatText, t[0], "CharCliChatFragment");
      break;
    case 128:
      AppendFragment(&c->dialogText, t[0], "CharCliDialogFragment");
      break;
    case 94:
      ChatLine(v[0], v[1]);
      break;
    case 95:
      ChatAgentLine(v[0], v[1], t[0]);
      break;
    case 96:
      ChatNamedLine(v[0], t[0], t[1]);
      break;
    case 97:
      ChatPlayerLine(v[0], v[1]);
      break;
    case 129:
      DialogText(v[0]);
      break;
    case 126: {
      const CharCliChatNpcInteract notice = {v[0], t[0], v[1], v[2]};
      Broadcast(UI_MSG_CHAT_NPC_INTERACT, &notice);
      break;
    }
    case 186: {
      // The list keeps its own copy, freed by AnimsClear, while the notice lends the message's
      // text.
      c->animList.Add({v[0], StrDup(t[0])});
      const CharCliChatAnimAdded notice = {t[0], v[0]};
      Broadcast(UI_MSG_CHAT_ANIM_ADDED, &notice);
      break;
    }
    case 187:
      AnimsClear(c);
      Broadcast(UI_MSG_CHAT_ANIM_CLEARED);
      break;
    case 172:
      MapStateReset();
      break;
    case 52:
      // The payload is the text pointer itself, not a struct that holds it.
      Broadcast(UI_MSG_CHAT_GAME_VIEW_TEXT, t[0]);
      break;
    case 61: {
      const CharCliChatSpeechNotice notice = {NoneWhenEmpty(t[0]), NoneWhenEmpty(t[1]), v[0], -1.0f,
                                              v[1]};
      Broadcast(UI_MSG_CHAT_SPEECH, &notice);
      break;
    }
    case 69: {
      const CharCliChatWords words = {{v[0], v[1]}};
      Broadcast(UI_MSG_CHAT_CINEMATIC, &words);
      break;
    }
    case 70: {
      const CharCliChatWords words = {{v[0], v[1], v[2]}};
      Broadcast(UI_MSG_CHAT_AGENT_VIEW, &words);
      break;
    }
    case 71: {
      const CharCliChatWords words = {{v[0], v[1], v[2], v[3], v[4], 0}};
      Broadcast(UI_MSG_CHAT_POINT, &words);
      break;
    }
    case 107: {
      // The first value counts fifths, so 3 gives 0.6. The cast comes before the division, which
      // would otherwise drop the fraction.
      const CharCliChatRatio ratio = {v[1], (float)v[0] / 5};
      Broadcast(UI_MSG_CHAT_GAME_VIEW_RATIO, &ratio);
      break;
    }
    case 122:
      Hint(v, t[0]);
      break;
    case 123: {
      const CharCliChatWords words = {{v[0]}};
      Broadcast(UI_MSG_CHAT_GAME_VIEW_VALUE, &words);
      break;
    }
    case 131:
      AgentNotice(v[0], v[1], v[2]);
      break;
    case 159: {
      const CharCliChatSpeech notice = {v[0], t[0], t[1], 0, v[1]};
      Broadcast(UI_MSG_CHAT_AGENT_SPEECH, &notice);
      break;
    }
    case 166: {
      const CharCliChatAgentText notice = {v[0], t[0], {0, 0}};
      Broadcast(UI_MSG_CHAT_AGENT_TEXT, &notice);
      break;
    }
    case 185: {
      // The message brings no values, so the words are fixed.
      const CharCliChatWords words = {{0, 0, 1}};
      Broadcast(UI_MSG_CHAT_ANIM_NOTICE, &words);
      break;
    }
    case 193: {
      const CharCliChatTwoTexts notice = {v[0], t[0], v[1], t[1], v[2]};
      Broadcast(UI_MSG_CHAT_TWO_TEXTS, &notice);
      break;
    }
    case 254: {
      const CharCliChatNamedNotice notice = {v[0], t[0]};
      Broadcast(UI_MSG_CHAT_NAMED_NOTICE, &notice);
      break;
    }
  }
  return true;
}

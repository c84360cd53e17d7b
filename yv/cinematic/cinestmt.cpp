// The statements of a cinematic script fired at their time: sounds,
// texts, character animation, screen effects and repeats.
#include <bit>
#include <cstring>
#include <string>

#include "base/rtl/file.h"
#include "engine/text/text.h"
#include "yv/cinematic/cinescript_internal.h"

namespace {

// Carries out the statements of a script as their events come due. CineFire looks up the agent for
// the first parameter, drops character statements without one and switches on the id to a service
// call or a UI message. Sounds go through PlaySound, which records the handles and the lip-synced
// agents in the script. A repeat puts copies of its group back into the general event list, so
// they come through CineFire again later. The second line of a two-part speech waits in a buffer
// shared by all scripts until CineSpeechHandler sends it.
struct ColourEntry {
  uint8_t r, g, b, a, mode;
};
// Entry 3 goes out as ARGB 0x23288cff with mode 4. Entry 0 is also the fixed colour of statement
// 11, so its place in the table matters.
const ColourEntry COLOURS[CINE_COLOURS] = {
    {0, 0, 0, 255, 7},     {0, 24, 3, 140, 7},   {0, 0, 0, 85, 7},       {40, 140, 255, 35, 4},
    {0, 5, 30, 70, 7},     {255, 85, 0, 20, 4},  {240, 0, 80, 90, 4},    {94, 38, 18, 255, 7},
    {255, 255, 255, 240, 4}, {255, 255, 255, 255, 4},
};

// Statements that a repeat copies.
bool IsRepeated(uint32_t id) {
  // 90 must stay listed, since the copied repeat carries the chain on. Ids left out, such as the
  // sounds 13 to 19, are not copied when their group repeats.
  switch (id) {
    case 1: case 10: case 11: case 12: case 34: case 40: case 41: case 50: case 51: case 54:
    case 55: case 56: case 57: case 58: case 76: case 89: case 90:
      return true;
    default:
      return false;
  }
}

// The second text of statement 41, waiting for the sound system's call.
TArray<char16_t> s_pendingSpeech(64);

// The speech line: the name and the text are coded strings of the server,
// checked before they go into one (the encoder asserts on a broken one).
const char16_t *SpeechText(CinematicScript *s, const char16_t *name, uint32_t text) {
  const char16_t *said = CinePooled(s, text);
  if (!TextValidateCoded(name) || !TextValidateCoded(said)) {
    CineSvc().log(2, "Cinematic: speech with a broken text dropped");
    return nullptr;
  }
  return TextEncodeIdArgs(CINE_TEXT_SPEECH, 10, name, 11, said, 0);
}

// A valid agent's position wins over the position token; with neither, the sound plays unplaced.
// Volume is in percent, and 100 or more leaves the sound's volume untouched.
void PlaySound(CinematicScript *s, uint32_t flags, uint32_t file, uint32_t volume,
               uint32_t character, uint32_t position, uint32_t lipSync = 0) {
  if (!file)
    return;
  float at[3];
  bool placed = false;
  const uint32_t agent = character != CINE_NO_TOKEN ? CineAgentOf(s, character) : 0;
  if (agent && CineSvc().avValidate(agent)) {
    CineSvc().avGetPosition(at, agent);
    placed = true;
  } else if (position != CINE_NO_TOKEN) {
    if (const CinePosToken *p = CineFindPosition(s, position)) {
      memcpy(at, p->position, sizeof(at));
      placed = true;
    }
  }
  // Statement 19 passes flags 4 and ends with 0x12004, while statement 15 passes 1 and ends with
  // 0x2001. The token alone decides, even when it is unbound.
  if (character != CINE_NO_TOKEN && !(flags & 3))
    flags |= 0x10000;
  flags |= 0x2000;
  char16_t path[FILE_ID_PATH_CHARS];
  FileIdToPath(file, path);
  HHandle sound = placed ? CineSvc().sndPlay3d(path, flags, at) : CineSvc().sndPlay(path, flags);
  if (!sound)
    return;
  if (volume < 100)
    CineSvc().sndSetVolume(sound, (float)volume / 100.0f);
  s->sounds.Add(sound);
  if (lipSync && agent) {
    CineSvc().avSetLipSyncSound(agent, sound);
    s->lipSynced.Add(agent);
  }
}

// Keeps the list in time order, placing an event after those with the same time. The search
// resumes behind the previous copy, so one pass of Repeat must supply copies in non-decreasing
// time.
void InsertRepeat(CinematicScript *s, size_t *from, const CineGeneralEvent &e) {
  std::deque<CineGeneralEvent> &list = s->general;
  size_t i = *from;
  while (i < list.size() && list[i].time <= e.time)
    ++i;
  list.insert(list.begin() + (std::ptrdiff_t)i, e);
  *from = i + 1;
}

// Each copy's scene time is added to the time of the repeat. With a fade at 0.1 s and a repeat of
// count 3 at 1 s, the fade runs at 0.1, 1.1, 2.1 and 3.1 s; the repeat copied to 4 s has count 0
// and ends the chain.
void Repeat(CinematicScript *s, const CineGeneralEvent &e) {
  const uint32_t count = e.p[0];
  if (!count)
    return;
  size_t from = 0;
  for (uint32_t i = 0; i < s->statements.Count(); ++i) {
    const CineStatement &st = s->statements[i];
    if (st.group != e.group || !IsRepeated(st.id))
      continue;
    // The cap counts copies over the whole script, not per call. Two repeats in one group copy
    // each other, so their number doubles with every round. Copies already queued stay when it
    // stops.
    if (s->repeatEvents >= CINE_REPEAT_EVENTS_MAX) {
      CineSvc().log(2, "Cinematic: repeats stopped at their event cap");
      return;
    }
    ++s->repeatEvents;
    CineGeneralEvent copy = {e.time + st.time, st.id, st.group, {st.p[0], st.p[1], st.p[2]}};
    if (st.id == 90)
      copy.p[0] = count - 1;
    InsertRepeat(s, &from, copy);
  }
}

void ColourFade(float seconds, uint32_t index) {
  uint32_t colour = 0xff000000, mode = 7;
  // An index past the table gives opaque black with mode 7.
  if (index < CINE_COLOURS) {
    const ColourEntry &c = COLOURS[index];
    colour = (uint32_t)c.a << 24 | (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
    mode = c.mode;
  }
  CineBroadcast(UI_MSG_CINE_COLOUR_FADE, {std::bit_cast<uint32_t>(seconds), colour, mode});
}

}  // namespace

// The event must not be a reference into the general list: a repeat inserts there, and inserting
// into the middle of a deque invalidates references to its elements.
void CineFire(CinematicScript *s, const CineGeneralEvent &e) {
  const uint32_t *p = e.p;
  // Statements on a character do nothing while its token is unbound.
  const uint32_t agent = CineAgentOf(s, p[0]);
  // The lookup runs for every id, even where the first parameter is a duration or a file; its
  // result matters only for these. 15 and 19 also name a character but stay out, because PlaySound
  // can still play them unplaced.
  const bool onCharacter = e.id == 27 || e.id == 37 || e.id == 40 || e.id == 41 ||
                           e.id == 44 || (e.id >= 50 && e.id <= 58);
  if (onCharacter && !agent)
    return;
  switch (e.id) {
    case 10:
      CineBroadcast(UI_MSG_CINE_FADE, {std::bit_cast<uint32_t>((float)p[0] / 1000.0f)});
      break;
    case 11:
      ColourFade((float)p[0] / 1000.0f, 0);
      break;
    case 12:
      ColourFade((float)p[0] / 1000.0f, p[1]);
      break;
    case 13: {
      // Category 2 maps to sound type 3 and category 3 to type 4; type 2 cannot be reached from a
      // script.
      static const uint32_t TYPES[CINE_SOUND_CATEGORIES] = {0, 1, 3, 4};
      if (p[0] >= CINE_SOUND_CATEGORIES) {
        CineLog(2, "Cinematic: sound category %u ignored", p[0]);
        break;
      }
      const uint32_t volume = p[1] > 100 ? 100 : p[1];
      CineSvc().sndFadeTypeVolume(TYPES[p[0]], (float)volume / 100.0f, p[2]);
      s->flags |= CINE_FLAG_VOLUMES;
      break;
    }
    case 14: PlaySound(s, 1, p[0], p[1], CINE_NO_TOKEN, CINE_NO_TOKEN); break;
    case 15: PlaySound(s, 1, p[1], p[2], p[0], CINE_NO_TOKEN); break;
    case 16: PlaySound(s, 3, p[0], p[1], CINE_NO_TOKEN, CINE_NO_TOKEN); break;
    case 17: PlaySound(s, 1, p[1], p[2], CINE_NO_TOKEN, p[0]); break;
    case 18: PlaySound(s, 4, p[0], p[1], CINE_NO_TOKEN, CINE_NO_TOKEN); break;
    case 19: PlaySound(s, 4, p[1], p[2], p[0], CINE_NO_TOKEN, 1); break;
    case 20:
      CineSvc().mapFadeEnvironment(p[0], p[1], (float)p[2] / 1000.0f);
      break;
    // The camera shakes go out as plain floats, the record the character
    // client's shake of the same message has.
    case 21: {
      const float shake[] = {(float)p[0] * 0.32f, (float)p[1] / 1000.0f};
      CineSvc().broadcast(UI_MSG_CINE_EFFECT_2, shake);
      break;
    }
    case 22: {
      // The units differ: 50 becomes a period of 0.5 s, 2000 a duration of 2 s.
      const float shake[] = {(float)p[0], (float)p[1] / 100.0f, (float)(int32_t)p[2] / 1000.0f};
      CineSvc().broadcast(UI_MSG_CINE_EFFECT_3, shake);
      break;
    }
    case 27:
      // A height of 95 gives an offset of 15, which stays until another statement 27 or a 28
      // changes it.
      if (CineSvc().avValidate(agent))
        s->heightOffset = CineSvc().avGetHeight(agent) - 80.0f;
      else
        CineLog(2, "Character token %d invalid agent", (int)p[0]);
      break;
    case 28:
      s->heightOffset = 0;
      break;
    case 34:
      CineBroadcast(UI_MSG_CINE_TEXT, {(MsgFieldValue)CinePooled(s, p[0]), p[1] * 1000});
      break;
    case 37:
      CineSvc().avSetOpacity(agent, (float)p[1] / 100.0f, p[2]);
      break;
    case 40:
    case 41: {
      const char16_t *name = CinePooled(s, CineFindCharacter(s, p[0])->nameOffset);
      if (const char16_t *first = SpeechText(s, name, p[1]))
        CineBroadcast(UI_MSG_CINE_TEXT, {(MsgFieldValue)first, 10000});
      // Statement 40, or a broken second text, leaves an earlier pending line in place.
      const char16_t *second = e.id == 41 ? SpeechText(s, name, p[2]) : nullptr;
      if (second) {
        s_pendingSpeech.SetCount(0);
        // The extra unit is the terminator, so an empty line has a count of 1, which
        // CineSpeechHandler skips.
        s_pendingSpeech.Append(second, (uint32_t)std::char_traits<char16_t>::length(second) + 1);
      }
      break;
    }
    case 44:
      CineSvc().avStowItems(agent, p[1] != 0);
      break;
    case 50:
    case 51:
      CineSvc().avAnimate(agent, p[1], e.id == 51, 0);
      break;
    case 52:
    case 53:
      if (!p[2])
        CineLog(2, "%s will choose a random animation if offset is 0!",
            e.id == 52 ? "CharacterAnimateOffset" : "CharacterAnimateLoopBeginOffset");
      CineSvc().avAnimate(agent, p[1], e.id == 53, p[2]);
      break;
    case 54:
      CineSvc().avEndLoop(agent);
      break;
    case 55:
    case 58:
      CineSvc().avPlaySequence(agent, p[1], e.id == 58);
      break;
    case 56:
      CineSvc().avStopSequence(agent, p[1]);
      break;
    case 57:
      CineSvc().avSetSequenceValue(agent, p[1], (float)p[2] / 100.0f);
      break;
    case 76:
      CineBroadcast(UI_MSG_CINE_TEXT_PAIR,
                {(MsgFieldValue)CinePooled(s, p[0]), (MsgFieldValue)CinePooled(s, p[1]), p[2]});
      break;
    case 82:
      CineSvc().postFadeIn((float)p[0] / 1000.0f);
      break;
    case 83:
      CineSvc().postBloom((float)p[0] / 100.0f);
      break;
    case 84:
      CineSvc().postMotionBlur((float)p[0] / 100.0f, (float)p[1] / 100.0f);
      break;
    case 85:
      CineSvc().postFadeOut((float)p[0] / 1000.0f);
      break;
    case 86: {
      // Past the table the tint is black; alpha and mode are not used here.
      uint32_t colour = 0;
      if (p[2] < CINE_COLOURS) {
        const ColourEntry &c = COLOURS[p[2]];
        colour = (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b;
      }
      CineSvc().postTint((float)p[0] / 100.0f, colour, (float)p[1] / 100.0f);
      break;
    }
    case 89:
      CineSvc().terrainEnableUpdates(p[0] != 0);
      break;
    case 90:
      Repeat(s, e);
      break;
    default:  // 1: a marker that holds the end until its time
      break;
  }
}

// The line is not consumed, so each further call sends it again until it is replaced or cleared.
void CineSpeechHandler(void *) {
  if (s_pendingSpeech.Count() > 1)
    CineBroadcast(UI_MSG_CINE_TEXT, {(MsgFieldValue)&s_pendingSpeech[0], 10000});
}

// The buffer outlives a script, so a line left in it could show up in the next one.
void CineClearSpeech() {
  s_pendingSpeech.Clear();
}

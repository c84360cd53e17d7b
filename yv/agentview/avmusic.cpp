// Battle music: once a second the strength of the characters near the
// camera is weighed against the party's; the music turns to battle while
// the party is on alert and the threat is real, and back when the fight
// is over or the threat has faded.
#include <cmath>

#include "base/os/exe/errdump/errassert.h"
#include "yv/agentview/avchar.h"
#include "yv/agentview/avfoot.h"
#include "yv/agentview/avmusic_internal.h"

namespace {

constexpr uint32_t PARTY_MASK = 0x1F981;
constexpr uint32_t THREAT_MASK = 0x1F808;
constexpr float THREAT_RANGE = 2400.0f;
constexpr float THREAT_NEAR = 1200.0f;
// Seconds. This is how long a combat event lets battle music start, and how long after the last
// one it holds once the alert has ended.
constexpr float COMBAT_MEMORY = 30.0f;
// The shorter wait, in seconds, that applies when the threat has faded, even if the party is still
// on alert.
constexpr float COMBAT_QUIET = 5.0f;

enum : int32_t { MUSIC_MODE_AMBIENT = 0, MUSIC_MODE_BATTLE = 2, MUSIC_MODE_TRACK = 4 };

// The client's music tracks: the first 22 play as tracks, the last as
// ambient music.
uint32_t TrackId(uint32_t index) {
  return 0x6D750000u + index;
}

struct MusicState {
  float timer;
  float intensity;
  bool battle;
  float sinceCombat;
  bool glowNear;
};
// The time since combat starts at its limit, so battle music cannot begin before a first combat
// event resets it.
MusicState s_music = {0, 0, false, COMBAT_MEMORY, false};
// Scratch list shared by both passes of AvMusicMeasure, kept between calls to reuse its storage
// and released at shutdown.
TArray<AvMusicView> s_views;

// Called by the sound service once registered. It ends the battle at an intensity of 0.2 without
// the quiet time the tick asks for at 0.1, and acts only while battle music is really playing.
void Handler(void *) {
  const AvSoundApi &snd = AvSoundServ();
  if (s_music.battle && snd.getMusicMode() == MUSIC_MODE_BATTLE && s_music.intensity <= 0.2f) {
    s_music.battle = false;
    snd.setMusic(MUSIC_MODE_AMBIENT, 0);
  }
}

float MusicDistance(const float a[3], const float b[3]) {
  float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

}  // namespace

// Appends without clearing, so callers empty the list first. Agents without a character view are
// skipped.
void AvMusicViewsFromManager(uint32_t mask, TArray<AvMusicView> *views) {
  TArray<uint32_t> ids;
  ManagerEnumAgents(mask, &ids);
  for (uint32_t i = 0; i < ids.Count(); ++i) {
    uint32_t id = ids[i];
    CCharView *view = AvFindCharView(id);
    if (!view)
      continue;
    AvMusicView v = {AvGetCharLevel(id), view->m_viewFlags, {}};
    for (int i = 0; i < 3; ++i)
      v.position[i] = view->m_position[i];
    views->Add(v);
  }
}

void AvMusicMeasure(float *party, float *threat, bool *glowNear) {
  // Sums the levels of alert party members, then those of threats around the camera. The party sum
  // is at least 1, so the caller can divide by it even when nobody is on alert.
  const AvSoundApi &snd = AvSoundServ();
  uint32_t p = 0;
  s_views.SetCount(0);
  snd.musicViews(PARTY_MASK, &s_views);
  for (uint32_t i = 0; i < s_views.Count(); ++i)
    if (const AvMusicView &v = s_views[i]; v.viewFlags & CHAR_VIEW_ALERT)
      p += v.level;
  *party = p < 2 ? 1.0f : (float)p;

  float eye[3];
  AvServ().cameraEye(eye);
  uint32_t t = 0;
  *glowNear = false;
  s_views.SetCount(0);
  snd.musicViews(THREAT_MASK, &s_views);
  for (uint32_t i = 0; i < s_views.Count(); ++i) {
    const AvMusicView &v = s_views[i];
    float d = MusicDistance(v.position, eye);
    if (d >= THREAT_RANGE)
      continue;
    uint32_t level = v.level;
    if (v.viewFlags & CHAR_VIEW_GLOW) {
      // Multiplying before the whole-number division loses less: a glowing level 20 at distance
      // 1500 counts 80 / 3 = 26. At exactly 1200 the full level counts; at 2400 nothing does.
      level *= 4;
      *glowNear = true;
    }
    if (d > THREAT_NEAR)
      level /= 3;
    t += level;
  }
  *threat = (float)t;
}

void AvMusicInit() {
  s_music = MusicState{0, 0, false, COMBAT_MEMORY, false};
  AvSoundServ().registerHandler(Handler, AV_MUSIC_HANDLER_ID, nullptr);
}

void AvMusicShutdown() {
  AvSoundServ().unregisterHandler(AV_MUSIC_HANDLER_ID);
  s_views.Clear();
}

void AvMusicCombatEvent() {
  s_music.sinceCombat = 0;
}

void AvMusicTick(float elapsed) {
  const AvSoundApi &snd = AvSoundServ();
  bool glowNear = false;
  s_music.timer += elapsed;
  if (s_music.timer >= 1.0f) {
    // Set to zero rather than reduced by one, so a long frame leads to one measurement and not
    // several. Between measurements the last intensity stands.
    s_music.timer = 0;
    if (AvMapGetKind() != AV_MAP_OUTPOST) {
      float party, threat;
      AvMusicMeasure(&party, &threat, &glowNear);
      s_music.intensity = threat / party;
    } else {
      s_music.intensity = 0;
    }
  }
  s_music.sinceCombat += elapsed;

  bool alert = ManagerHasAlert();
  if (s_music.battle) {
    // Start and stop levels lie apart to keep the music from flickering: against a party sum of
    // 20, a threat of 10 starts it, and it must drop to about 2, with 5 seconds of quiet, to stop
    // it while the alert lasts.
    if ((!alert && s_music.sinceCombat >= COMBAT_MEMORY) ||
        (s_music.intensity <= 0.1f && s_music.sinceCombat >= COMBAT_QUIET))
      s_music.battle = false;
  } else if (alert && s_music.sinceCombat < COMBAT_MEMORY && s_music.intensity >= 0.5f) {
    s_music.battle = true;
  }

  int32_t mode = snd.getMusicMode();
  // Switches only between ambient and battle. While a track plays neither branch applies, so the
  // track is not cut off.
  if (s_music.battle && mode == MUSIC_MODE_AMBIENT) {
    snd.setVariable(SND_VAR_BATTLE_GLOW, 0);
    snd.setVariable(SND_VAR_BATTLE_BIG, 0);
    snd.setMusic(MUSIC_MODE_BATTLE, 0);
  } else if (!s_music.battle && mode == MUSIC_MODE_BATTLE) {
    snd.setVariable(SND_VAR_BATTLE_GLOW, glowNear);
    snd.setVariable(SND_VAR_BATTLE_BIG, s_music.intensity >= 1.5f);
    snd.setMusic(MUSIC_MODE_AMBIENT, 0);
  }
  snd.setVariable(SND_VAR_BATTLE, s_music.battle);
}

void AvMusicPlayTrack(uint32_t index) {
  // An index out of range is ignored; the last valid one plays in ambient mode, which a battle may
  // replace.
  if (index >= AV_MUSIC_TRACKS)
    return;
  int32_t mode = index < AV_MUSIC_TRACKS - 1 ? MUSIC_MODE_TRACK : MUSIC_MODE_AMBIENT;
  AvSoundServ().setMusic(mode, (int32_t)TrackId(index));
}

void MusicCueAdd(uint32_t, const float *, uint32_t) {}
void MusicCueRemove(uint32_t) {}

bool AvMusicBattleOn() {
  return s_music.battle;
}

float AvMusicIntensity() {
  return s_music.intensity;
}

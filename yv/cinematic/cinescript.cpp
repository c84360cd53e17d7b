// The cinematic script: parsing, scenes and the three camera channels; the
// statements fire in cinestmt.cpp.
#include "yv/cinematic/cinescript.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <bit>
#include <cstring>
#include <deque>
#include <limits>

#include "base/rtl/array.h"
#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/frame/frame.h"
#include "engine/map/map.h"
#include "engine/services/postproc/postprocmanager.h"
#include "engine/sound/sound.h"
#include "net/msg/msgcodec.h"
#include "yv/agentview/avapi.h"
#include "yv/cinematic/cinescript_internal.h"
#include "yv/mission/cli/mcconn.h"

// Turns the bytes of a cinematic into statements grouped by scene and plays them against a clock.
// CineScriptCreate parses, CineScriptBindCharacter ties tokens to agents, and CineScriptStart
// captures the game camera as the start view. CineScriptStartScene then copies one scene's
// statements into three queues of camera keys and one of general events. CineScriptAdvance moves
// the clock, updates the camera from the keys and fires the events that are due, and
// CineScriptCamera turns the current angle and look-at point into a camera position. Sound,
// agents, map and messages are reached through the table behind s_services.
const float CINE_FOV_DEFAULT = 1.308997f;

namespace {

const float PI = 3.14159265f;
const float TWO_PI = 6.2831853f;
const float FOV_MIN = 0.5235988f;       // 30 degrees
const float FOV_KEY_MAX = PI;           // 180 degrees
const float FOV_SHOWN_MAX = 2.3561945f;  // 135 degrees
const char INVALID_SCRIPT[] = "Invalid cinematic script received";

// ---------------------------------------------------------------------------
// Services

void DefaultTerrainUpdates(uint32_t enable) {
  LogMsgA(0, "Cinematic: terrain updates %s (no map call yet)", enable ? "run" : "held");
}

// Filled by position, so the order must be that of the members of CineServices. Two neighbours
// with the same signature, such as the two post-processing fades, would still compile if swapped.
// The lambdas adapt functions whose parameters differ from the member's.
const CineServices DEFAULT_SERVICES = {
    [](uint32_t uiMessage, const void *payload) {
      FrameBroadcastMessage(uiMessage, (void *)payload, nullptr);
    },
    [](uint32_t severity, const char *text) { LogMsgA((int32_t)severity, "%s", text); },
    MissionCliGetMissionId,
    SndGetTypeVolume,
    SndSetTypeVolume,
    SndFadeTypeVolume,
    SndPlay,
    [](const char16_t *file, uint32_t flags, const float position[3]) {
      return SndPlay3d(file, flags, position, 0);
    },
    SndSetVolume,
    SndStop,
    HandleClose,
    SndSetVariable,
    SndRegisterHandler,
    SndUnregisterHandler,
    [](float x, float y) {
      const float point[2] = {x, y};
      return MapQueryTerrainAltitude(point, 0);
    },
    MapFadeEnvironment,
    DefaultTerrainUpdates,
    AvValidate,
    AvGetPosition,
    AvGetHeight,
    AvCharSetFade,
    AvSetCharLipSyncSound,
    AvStopCharLipSync,
    AvCharSetWeaponsShown,
    [](uint32_t agent, uint32_t sequence, bool loop, uint32_t offset) {
      AvCharPlaySequence(agent, sequence, loop, offset);
    },
    AvCharEndSequence,
    AvCharPlayModelSequence,
    AvCharStopModelSequence,
    AvCharSetSequenceVar,
    PostProcEffectFadeIn,
    PostProcEffectFadeOut,
    PostProcEffectBloom,
    PostProcEffectMotionBlur,
    PostProcEffectTint,
};
// Not null at any time: CineSetServices puts the default table here when it is given null, so
// CineSvc can dereference it unchecked.
const CineServices *s_services = &DEFAULT_SERVICES;

// ---------------------------------------------------------------------------
// Statement definitions: {targetField, encoding} after the statement id,
// which is read once and both selects the definition and is its first field.

struct FieldDef {
  // The target selects the member of CineStatement that Store writes, and the encoding tells
  // ReadValue how to read the bytes: 0 is one byte, 1 is 16 bits, 2 and 4 are 32 bits, 3 is a
  // zero-terminated UTF-16 string.
  uint8_t target;
  uint8_t encoding;
};
struct StatementDef {
  uint8_t count;  // 0: no definition
  // Seven is the longest case, statement 23: three common fields and four of its own. A longer
  // definition needs a larger array, since DefTable does not check the bound.
  FieldDef fields[7];
};

struct DefEntry {
  uint8_t id;
  bool common;  // the group, scene and time fields come first
  std::initializer_list<FieldDef> fields;
};

// Statements 8 and 9 have no common fields because they define positions while parsing and do not
// happen at a time in a scene.
const DefEntry DEF_LIST[] = {
    {1, true, {{16, 2}}},
    {8, false, {{19, 0}, {20, 2}, {21, 2}, {22, 2}}},
    {9, false, {{19, 0}, {20, 2}, {21, 2}}},
    {10, true, {{16, 1}}},
    {11, true, {{16, 1}}},
    {12, true, {{16, 1}, {17, 0}}},
    {13, true, {{16, 0}, {17, 0}, {18, 1}}},
    {14, true, {{16, 4}, {17, 0}}},
    {15, true, {{16, 2}, {17, 4}, {18, 0}}},
    {16, true, {{16, 4}, {17, 0}}},
    {17, true, {{16, 2}, {17, 4}, {18, 0}}},
    {18, true, {{16, 4}, {17, 0}}},
    {19, true, {{16, 2}, {17, 4}, {18, 0}}},
    {20, true, {{16, 1}, {17, 1}, {18, 1}}},
    {21, true, {{16, 0}, {17, 2}}},
    {22, true, {{16, 0}, {17, 0}, {18, 2}}},
    {23, true, {{7, 1}, {8, 1}, {9, 0}, {10, 0}}},
    {24, true, {{10, 0}}},
    {25, true, {{11, 0}, {12, 0}}},
    {26, true, {{12, 0}}},
    {27, true, {{16, 2}}},
    {28, true, {}},
    {29, true, {{14, 0}, {13, 0}}},
    {30, true, {{14, 0}, {13, 0}}},
    {31, true, {{14, 0}, {13, 0}, {15, 0}}},
    {32, true, {{13, 0}}},
    {33, true, {{14, 0}}},
    {34, true, {{16, 3}, {17, 0}}},
    {37, true, {{16, 2}, {17, 0}, {18, 1}}},
    {40, true, {{16, 2}, {17, 3}}},
    {41, true, {{16, 2}, {17, 3}, {18, 3}}},
    {44, true, {{16, 2}, {17, 0}}},
    {50, true, {{16, 2}, {17, 2}}},
    {51, true, {{16, 2}, {17, 2}}},
    {52, true, {{16, 2}, {17, 2}, {18, 2}}},
    {53, true, {{16, 2}, {17, 2}, {18, 2}}},
    {54, true, {{16, 2}}},
    {55, true, {{16, 2}, {17, 2}}},
    {56, true, {{16, 2}, {17, 2}}},
    {57, true, {{16, 2}, {17, 2}, {18, 0}}},
    {58, true, {{16, 2}, {17, 2}}},
    {76, true, {{16, 3}, {17, 3}, {18, 1}}},
    {82, true, {{16, 1}}},
    {83, true, {{16, 0}}},
    {84, true, {{16, 0}, {17, 0}}},
    {85, true, {{16, 1}}},
    {86, true, {{16, 0}, {17, 0}, {18, 0}}},
    {89, true, {{16, 0}}},
    {90, true, {{16, 0}}},
};

struct DefTable {
  StatementDef defs[CINE_STATEMENTS] = {};
  DefTable() {
    for (const DefEntry &e : DEF_LIST) {
      StatementDef &d = defs[e.id];
      if (e.common) {
        // Group, scene and time, in the order they stand in the bytes. Parse skips the group when
        // the script's first byte is 0.
        d.fields[d.count++] = {23, 0};
        d.fields[d.count++] = {1, 0};
        d.fields[d.count++] = {2, 2};
      }
      for (FieldDef f : e.fields)
        d.fields[d.count++] = f;
      if (!d.count)
        d.fields[d.count++] = {1, 0};  // 28: the common fields alone
    }
  }
};
const DefTable &Defs() {
  // Built on the first call and constant from then on.
  static const DefTable table;
  return table;
}

// Statements that become general events.
bool IsGeneral(uint32_t id) {
  switch (id) {
    case 1: case 27: case 28: case 34: case 37: case 40: case 41: case 44: case 76: case 89:
    case 90:
      return true;
    default:
      // With these ranges an id of DEF_LIST is either general, a camera key (23 to 26, 29 to 33)
      // or a position (8 and 9). A new definition that is missing here would parse, but
      // CineScriptStartScene would drop it silently.
      return (id >= 10 && id <= 22) || (id >= 50 && id <= 58) || (id >= 82 && id <= 86);
  }
}

// ---------------------------------------------------------------------------
// Helpers

// Into [-pi, pi].
float Wrap(float r) {
  // fmod keeps the sign and leaves less than one full turn, so a single correction is enough: 270
  // degrees, 4.712, becomes -1.571.
  r = std::fmod(r, TWO_PI);
  if (r > PI)
    r -= TWO_PI;
  else if (r < -PI)
    r += TWO_PI;
  return r;
}

float Angle(int32_t degrees) {
  return Wrap((float)degrees * PI / 180.0f);
}



// ---------------------------------------------------------------------------
// Parsing

bool ReadValue(CinematicScript *s, const uint8_t *data, uint32_t size, uint32_t *at,
               uint32_t encoding, uint32_t *value) {
  // Moves *at past the value on success and leaves it alone on failure. The caller must keep *at
  // no greater than size, because the unsigned size - *at would otherwise wrap round and pass the
  // checks.
  switch (encoding) {
    case 0:
      if (size - *at < 1)
        return false;
      *value = data[(*at)++];
      return true;
    case 1:
      if (size - *at < 2)
        return false;
      *value = ByteGetLe16(data + *at);
      *at += 2;
      return true;
    case 2:
    case 4:
      if (size - *at < 4)
        return false;
      *value = ByteGetLe32(data + *at);
      *at += 4;
      return true;
    case 3: {
      uint32_t end = *at;
      // Stops at the offset of the zero unit. For the bytes 41 00 42 00 00 00 at offset 10, end
      // becomes 14, three units go into the pool and *at moves to 16.
      while (size - end >= 2 && ByteGetLe16(data + end))
        end += 2;
      if (size - end < 2)
        return false;  // no terminator before the end
      *value = s->pool.Count();
      // The terminator is copied too, so the text can be used as a C string from its offset. The
      // value is an offset and not a pointer because the pool may move as it grows.
      for (uint32_t p = *at; p <= end; p += 2)
        s->pool.Add(ByteGetLe16(data + p));
      *at = end + 2;
      return true;
    }
    default:
      return false;
  }
}

// Writes one raw value into the statement. The p words are untyped 32 bits: floats are stored as
// their bit pattern and must be read back with bit_cast, while tokens, flags and pool offsets are
// stored as they are.
void Store(CineStatement *st, uint32_t target, uint32_t v) {
  switch (target) {
    case 23: st->group = v; break;
    case 1: st->scene = v; break;
    // Milliseconds to seconds, read as signed: 1500 becomes 1.5.
    case 2: st->time = (float)(int32_t)v / 1000.0f; break;
    case 7: st->p[0] = std::bit_cast<uint32_t>((float)(int32_t)v); break;
    // The byte is signed degrees: 0xA6 is -90 and is stored as -1.571 radians.
    case 11: st->p[0] = std::bit_cast<uint32_t>(Angle((int8_t)v)); break;
    case 14: case 16: case 19: st->p[0] = v; break;
    // Signed 16-bit degrees, wrapped by Angle, so 270 and -90 give the same yaw.
    case 8: st->p[1] = std::bit_cast<uint32_t>(Angle((int16_t)v)); break;
    case 20: st->p[1] = std::bit_cast<uint32_t>((float)(int32_t)v); break;
    case 12: case 13: case 17: st->p[1] = v; break;
    case 9: st->p[2] = std::bit_cast<uint32_t>(Angle((int8_t)v)); break;
    case 21: st->p[2] = std::bit_cast<uint32_t>((float)(int32_t)v); break;
    case 15: case 18: st->p[2] = v; break;
    case 10: st->p[3] = v; break;
    case 22: st->p[3] = std::bit_cast<uint32_t>((float)(int32_t)v); break;
    default: break;  // the table holds no other
  }
}

// A token has one entry at most. Defining it again overwrites the coordinates, so the last
// definition in the script holds for all statements, even those that came before it.
void DefinePosition(CinematicScript *s, uint32_t token, float x, float y, float z) {
  CinePosToken *p = CineFindPosition(s, token);
  if (!p) {
    CinePosToken fresh = {token, {}};
    p = &s->positions[s->positions.Add(fresh)];
  }
  p->position[0] = x;
  p->position[1] = y;
  p->position[2] = z;
}

// Stops at the first bad statement and logs it, but keeps the statements before it and still
// builds their scenes. The script is therefore usable, if shorter, after an error.
void Parse(CinematicScript *s, const uint8_t *data, uint32_t size) {
  if (!data || size < 1) {
    CineSvc().log(2, INVALID_SCRIPT);
    return;
  }
  const bool grouped = data[0] != 0;
  uint32_t at = 1;
  while (at < size) {
    const uint32_t id = data[at++];
    const StatementDef *def = id < CINE_STATEMENTS ? &Defs().defs[id] : nullptr;
    // Without a definition the length of the statement is unknown, so the next one cannot be found
    // and parsing has to end.
    if (!def || !def->count) {
      CineSvc().log(2, INVALID_SCRIPT);
      break;
    }
    CineStatement st = {};
    st.id = id;
    bool whole = true;
    for (uint32_t f = 0; f < def->count && whole; ++f) {
      const FieldDef fd = def->fields[f];
      if (fd.target == 23 && !grouped)
        continue;
      uint32_t v = 0;
      whole = ReadValue(s, data, size, &at, fd.encoding, &v);
      if (whole)
        Store(&st, fd.target, v);
    }
    if (!whole) {
      CineSvc().log(2, INVALID_SCRIPT);
      break;
    }
    // Positions go straight into their table and do not count as statements. Statement 9 carries
    // no height and asks the terrain for it now, so the altitude service has to be able to answer
    // while the script is created.
    if (id == 8 || id == 9) {
      const float x = std::bit_cast<float>(st.p[1]), y = std::bit_cast<float>(st.p[2]);
      const float z = id == 9 ? CineSvc().terrainAltitude(x, y) : std::bit_cast<float>(st.p[3]);
      DefinePosition(s, st.p[0], x, y, z);
      continue;
    }
    s->statements.Add(st);
    // Grows the array to the highest scene number seen. With statements for scenes 1 and 3 alone
    // it has four entries, and 0 and 2 stay zeroed with a count of 0.
    if (st.scene >= s->scenes.Count()) {
      const uint32_t old = s->scenes.Count();
      s->scenes.SetCount(st.scene + 1);
      s->scenes.ZeroRange(old, st.scene + 1 - old);
    }
  }
  const uint32_t n = s->statements.Count();
  if (!s->scenes.Count() || !n)
    return;
  // A scene is stored as one range, so its statements must stand together; a later run of the same
  // scene replaces the earlier range. Scenes 1, 1, 2, 2, 2 give first 0, count 2 and first 2,
  // count 3.
  uint32_t scene = s->statements[0].scene;
  s->scenes[scene].first = 0;
  for (uint32_t i = 1; i < n; ++i) {
    if (s->statements[i].scene == scene)
      continue;
    s->scenes[scene].count = i - s->scenes[scene].first;
    scene = s->statements[i].scene;
    s->scenes[scene].first = i;
  }
  s->scenes[scene].count = n - s->scenes[scene].first;
}

// ---------------------------------------------------------------------------
// Camera capture

void Capture(CinematicScript *s) {
  // The broadcast returns nothing, so infinity marks a value that was not filled in. Whoever
  // answers writes through the three pointers, which are valid during the broadcast only.
  const float inf = std::numeric_limits<float>::infinity();
  float position[3] = {inf, inf, inf}, lookAt[3] = {inf, inf, inf}, fov = inf;
  CineBroadcast(UI_MSG_CINE_CAPTURE_CAMERA,
            {(MsgFieldValue)position, (MsgFieldValue)lookAt, (MsgFieldValue)&fov});
  for (float v : {position[0], position[1], position[2], lookAt[0], lookAt[1], lookAt[2]})
    if (!std::isfinite(v)) {
      // Nobody answered: the keys of the script alone place the camera.
      CineSvc().log(2, "Cinematic: no game camera to capture");
      return;
    }
  // Points from the target to the camera, the opposite of the view direction; CineScriptCamera
  // adds it back to the look-at point.
  const float v[3] = {position[0] - lookAt[0], position[1] - lookAt[1], position[2] - lookAt[2]};
  const float d = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  s->startAngle = {};
  s->startAngle.distance = d;
  if (d > 0) {
    // Rounding could push the ratio just past 1, where asin gives NaN. With the offset (80, 0, 60)
    // the distance is 100, the ratio -0.6 and the pitch -0.6435.
    const float sinPitch = std::fmax(-1.0f, std::fmin(1.0f, -v[2] / d));
    s->startAngle.pitch = Wrap(std::asin(sinPitch));
    // Straight above its target the camera has no heading: yaw 0.
    s->startAngle.yaw = (v[0] || v[1]) ? Wrap(std::atan2(v[1] / d, v[0] / d)) : 0.0f;
  }
  if (std::isfinite(fov))
    s->startFov = fov;
  memcpy(s->startLookAt, lookAt, sizeof(lookAt));
}

// Puts the current view back on the captured one. Callers that capture anew must do so first.
void TakeStart(CinematicScript *s) {
  s->cameraAngle = s->startAngle;
  s->cameraFov = s->startFov;
  memcpy(s->lookAt, s->startLookAt, sizeof(s->lookAt));
}

// ---------------------------------------------------------------------------
// Channels

// Interpolation weight into `next`, eased by its flags.
float Weight(float time, float currentTime, float nextTime, uint32_t nextFlags) {
  // Two keys at the same time would divide by zero, so the later one counts in full. Otherwise the
  // callers pass a time between the two keys, which keeps t from 0 to 1.
  float t = nextTime == currentTime ? 1.0f : (time - currentTime) / (nextTime - currentTime);
  // Ease in starts slowly and ease out starts fast: halfway, 0.5 becomes 0.125 or about 0.79.
  if (nextFlags & CINE_KEY_EASE_IN)
    t = t * t * t;
  else if (nextFlags & CINE_KEY_EASE_OUT)
    t = std::pow(t, 0.333f);
  return t;
}

// Kind 24 stands for the captured start angle. It is replaced by a plain key of kind 23 as late as
// possible, because scene 1 captures the camera again.
void NormalizeAngleKey(CinematicScript *s, CineAngleKey *k) {
  if (k->kind == 24) {
    k->kind = 23;
    k->angle = s->startAngle;
  }
  k->angle.yaw = Wrap(k->angle.yaw);
}

void AdvanceAngle(CinematicScript *s) {
  std::deque<CineAngleKey> &keys = s->angleKeys;
  // Until the first key is due the camera keeps the angle it has.
  if (keys.empty() || keys.front().time > s->time)
    return;
  // Drops keys whose successor has also begun, several at once after a long step. The front is
  // then the key in force and keys[1], if present, lies in the future.
  while (keys.size() > 1 && keys[1].time <= s->time) {
    keys.pop_front();
    s->cameraAngle = keys.front().angle;
  }
  CineAngleKey &cur = keys.front();
  if (!(cur.flags & CINE_KEY_RESOLVED)) {
    if (cur.kind == 24) {
      cur.kind = 23;
      cur.angle = s->startAngle;
    }
    // The old flags told how to move into this key; that move is over, so they can go.
    cur.flags = CINE_KEY_RESOLVED;
  }
  // The flag sits on the key being moved to. Without it the current angle holds until the next
  // key's time and then cuts.
  if (keys.size() > 1 && (keys[1].flags & CINE_KEY_INTERPOLATE)) {
    CineAngleKey &next = keys[1];
    // Done once per pair: afterwards the yaw may lie outside [-pi, pi] on purpose, and wrapping it
    // again would undo the chosen direction.
    if (!(next.flags & CINE_KEY_RESOLVED)) {
      NormalizeAngleKey(s, &cur);
      NormalizeAngleKey(s, &next);
      if (!(next.flags & (CINE_KEY_DECREASE | CINE_KEY_INCREASE))) {
        // No direction was given, so the shorter way is taken. From 170 to -170 degrees the
        // difference is -340, corrected to 20, so the yaw increases.
        float d = next.angle.yaw - cur.angle.yaw;
        if (d > PI)
          d -= TWO_PI;
        else if (d < -PI)
          d += TWO_PI;
        next.flags |= d >= 0 ? CINE_KEY_INCREASE : CINE_KEY_DECREASE;
      }
      // Shifts the target by a full turn so that plain interpolation runs the chosen way: -170
      // becomes 190, and the camera passes 180 instead of swinging back through 0.
      if ((next.flags & CINE_KEY_INCREASE) && next.angle.yaw < cur.angle.yaw)
        next.angle.yaw += TWO_PI;
      else if (!(next.flags & CINE_KEY_INCREASE) && next.angle.yaw > cur.angle.yaw)
        next.angle.yaw -= TWO_PI;
      cur.flags |= CINE_KEY_RESOLVED;
      next.flags |= CINE_KEY_RESOLVED;
    }
    const float t = Weight(s->time, cur.time, next.time, next.flags);
    s->cameraAngle.distance = cur.angle.distance + t * (next.angle.distance - cur.angle.distance);
    s->cameraAngle.yaw = cur.angle.yaw + t * (next.angle.yaw - cur.angle.yaw);
    s->cameraAngle.pitch = cur.angle.pitch + t * (next.angle.pitch - cur.angle.pitch);
    // The mode cannot be blended, so it changes as soon as the move begins.
    s->cameraAngle.mode = next.angle.mode;
  } else {
    s->cameraAngle = cur.angle;
  }
}

// Kind 26 takes the start field of view. The resolved flag makes later calls return at once, so
// each key is settled on first use.
void ResolveFov(CinematicScript *s, CineFovKey *k) {
  if (k->flags & CINE_KEY_RESOLVED)
    return;
  if (k->kind == 26) {
    k->kind = 25;
    k->fov = s->startFov;
  }
  k->flags |= CINE_KEY_RESOLVED;
}

void AdvanceFov(CinematicScript *s) {
  std::deque<CineFovKey> &keys = s->fovKeys;
  if (keys.empty() || keys.front().time > s->time)
    return;
  while (keys.size() > 1 && keys[1].time <= s->time)
    keys.pop_front();
  CineFovKey &cur = keys.front();
  ResolveFov(s, &cur);
  float fov = cur.fov;
  if (keys.size() > 1 && (keys[1].flags & CINE_KEY_INTERPOLATE)) {
    CineFovKey &next = keys[1];
    ResolveFov(s, &next);
    fov = cur.fov + Weight(s->time, cur.time, next.time, next.flags) * (next.fov - cur.fov);
  }
  // Out of range means the default of 75 degrees, not the nearest limit: a key of 20 degrees shows
  // as 75, not 30.
  s->cameraFov = fov < FOV_MIN || fov > FOV_KEY_MAX ? CINE_FOV_DEFAULT : fov;
}

void ResolveLook(CinematicScript *s, CineLookKey *k) {
  // Begins with the present look-at point, so a key whose token or agent is missing leaves the
  // camera where it looks. Such a key does not get the resolved flag, and AdvanceLook tries it
  // again on the next step.
  memcpy(k->position, s->lookAt, sizeof(k->position));
  switch (k->kind) {
    case 29:
    case 33: {
      const CineCharToken *c = CineFindCharacter(s, k->p[0]);
      if (!c) {
        CineLog(2, "Character token %d unavailable for resolution", (int)k->p[0]);
      } else if (CineSvc().avValidate(c->agent)) {
        float at[3];
        CineSvc().avGetPosition(at, c->agent);
        k->position[0] = at[0];
        k->position[1] = at[1];
        // Looks at a point three quarters of the agent's height from its position, with z reduced:
        // z 30 and height 80 give -30.
        k->position[2] = at[2] - 0.75f * CineSvc().avGetHeight(c->agent);
        k->flags |= CINE_KEY_RESOLVED;
      }
      break;
    }
    case 30:
      if (const CinePosToken *p = CineFindPosition(s, k->p[0])) {
        memcpy(k->position, p->position, sizeof(k->position));
        k->flags |= CINE_KEY_RESOLVED;
      } else {
        CineLog(2, "Position token %d unavailable for resolution", (int)k->p[0]);
      }
      break;
    case 31: {
      const CinePosToken *p = CineFindPosition(s, k->p[0]);
      const CineCharToken *c = CineFindCharacter(s, k->p[2]);
      if (!p)
        CineLog(2, "Position token %d unavailable for resolution", (int)k->p[0]);
      if (!c)
        CineLog(2, "Relative token %d unavailable for resolution", (int)k->p[2]);
      // The character lends its height alone; the place comes from the position token. If the
      // character is not available the bare position is used and the key stays unresolved, so the
      // height is applied once the agent is valid.
      if (p && c && CineSvc().avValidate(c->agent)) {
        k->position[0] = p->position[0];
        k->position[1] = p->position[1];
        k->position[2] = p->position[2] - CineSvc().avGetHeight(c->agent);
        k->flags |= CINE_KEY_RESOLVED;
      } else if (p) {
        memcpy(k->position, p->position, sizeof(k->position));
      }
      break;
    }
    default:  // 32
      memcpy(k->position, s->startLookAt, sizeof(k->position));
      k->flags |= CINE_KEY_RESOLVED;
      break;
  }
}

// Both flags are needed for a current key to be resolved anew on every step, which keeps the view
// on an agent that walks.
bool Following(const CineLookKey &k) {
  return (k.flags & (CINE_KEY_FOLLOW | CINE_KEY_HOLD)) == (CINE_KEY_FOLLOW | CINE_KEY_HOLD);
}

void AdvanceLook(CinematicScript *s) {
  std::deque<CineLookKey> &keys = s->lookKeys;
  if (keys.empty() || keys.front().time > s->time)
    return;
  while (keys.size() > 1 && keys[1].time <= s->time) {
    keys.pop_front();
    // Passed keys are resolved one after another, each before the look-at point is updated,
    // because a key that fails falls back on the point left by the one before.
    if (!(keys.front().flags & CINE_KEY_RESOLVED))
      ResolveLook(s, &keys.front());
    memcpy(s->lookAt, keys.front().position, sizeof(s->lookAt));
  }
  CineLookKey &cur = keys.front();
  if (!(cur.flags & CINE_KEY_RESOLVED) || Following(cur))
    ResolveLook(s, &cur);
  const bool moving = keys.size() > 1 && (keys[1].flags & CINE_KEY_INTERPOLATE);
  // A holding key keeps its point until the next key begins, even if that one asks for
  // interpolation.
  if (!moving || (cur.flags & CINE_KEY_HOLD)) {
    memcpy(s->lookAt, cur.position, sizeof(s->lookAt));
  } else {
    CineLookKey &next = keys[1];
    // A target that follows is looked up again on each step, so the movement ends where the agent
    // is now and not where it stood at the start.
    if (!(next.flags & CINE_KEY_RESOLVED) || (next.flags & CINE_KEY_FOLLOW))
      ResolveLook(s, &next);
    const float t = Weight(s->time, cur.time, next.time, next.flags);
    for (int i = 0; i < 3; ++i)
      s->lookAt[i] = cur.position[i] + t * (next.position[i] - cur.position[i]);
  }
  if (moving)
    s->flags |= CINE_FLAG_LOOK_AT_MOVING;
  else
    s->flags &= ~CINE_FLAG_LOOK_AT_MOVING;
}

// ---------------------------------------------------------------------------
// Statements

uint32_t KeyFlags(uint32_t a) {
  // Zero means a cut. Otherwise bits 2 and 4 choose the yaw direction, with 4 winning when both
  // are set, and bits 8 and 0x10 the easing. So 10 gives interpolation, decrease and ease in, and
  // 1 gives interpolation the shorter way.
  if (!a)
    return 0;
  uint32_t f = CINE_KEY_INTERPOLATE;
  if ((a & 6) == 2)
    f |= CINE_KEY_DECREASE;
  else if (a & 4)
    f |= CINE_KEY_INCREASE;
  if (a & 0x18)
    f |= (a & 0x18) == 8 ? CINE_KEY_EASE_IN : CINE_KEY_EASE_OUT;
  return f;
}
uint32_t EaseFlags(uint32_t a) {
  // The counterpart of KeyFlags for field of view and look-at keys, which have no turning
  // direction. The results are raw bits tested through the CINE_KEY constants, so the two must
  // change together.
  if (!a)
    return 0;
  if (!(a & 0x18))
    return 0x20;
  return (a & 0x18) == 8 ? 0x21 : 0x28;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared with the statements

const CineServices &CineSvc() {
  return *s_services;
}

void CineLog(uint32_t severity, const char *format, ...) {
  // Longer messages are cut at 511 characters.
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  CineSvc().log(severity, text);
}

// Returns null for an unbound token. The pointer goes into the array, so it must not be kept
// across an Add.
CineCharToken *CineFindCharacter(CinematicScript *s, uint32_t token) {
  for (uint32_t i = 0; i < s->characters.Count(); ++i)
    if (s->characters[i].token == token)
      return &s->characters[i];
  return nullptr;
}
CinePosToken *CineFindPosition(CinematicScript *s, uint32_t token) {
  for (uint32_t i = 0; i < s->positions.Count(); ++i)
    if (s->positions[i].token == token)
      return &s->positions[i];
  return nullptr;
}
// 0 stands for a token without a character.
uint32_t CineAgentOf(CinematicScript *s, uint32_t token) {
  const CineCharToken *c = CineFindCharacter(s, token);
  return c ? c->agent : 0;
}

// An offset past the end gives an empty string, so callers need no check. The pointer holds until
// the pool grows.
const char16_t *CinePooled(CinematicScript *s, uint32_t offset) {
  return offset < s->pool.Count() ? &s->pool[offset] : u"";
}

// The receiver gets no count, so the number of words must fit the message. The list lives until
// the call returns; a receiver that needs the words later has to copy them.
void CineBroadcast(uint32_t message, std::initializer_list<MsgFieldValue> words) {
  CineSvc().broadcast(message, words.begin());
}

// ---------------------------------------------------------------------------
// Public

const CineServices *CineSetServices(const CineServices *services) {
  // The table is not copied and must outlive its use. The return value lets a caller put the
  // former table back.
  const CineServices *old = s_services;
  s_services = services ? services : &DEFAULT_SERVICES;
  return old;
}

const CineServices *CineDefaultServices() {
  return &DEFAULT_SERVICES;
}
const CineServices *CineGetServices() {
  return s_services;
}

// Returns a script even when the bytes are bad; it then has fewer statements or none. The speech
// handler is registered with this pointer, so the script has to be released through
// CineScriptDestroy.
CinematicScript *CineScriptCreate(uint32_t size, const uint8_t *bytes) {
  CinematicScript *s = new CinematicScript();
  Parse(s, bytes, size);
  CineSvc().sndRegisterHandler(CineSpeechHandler, CINE_SPEECH_HANDLER, s);
  CineSvc().sndSetVariable(CINE_SOUND_VARIABLE, 1);
  return s;
}

void CineScriptDestroy(CinematicScript *s) {
  if (!s)
    return;
  for (uint32_t i = 0; i < s->lipSynced.Count(); ++i)
    CineSvc().avStopLipSync(s->lipSynced[i]);
  for (uint32_t i = 0; i < s->sounds.Count(); ++i) {
    CineSvc().sndStop(s->sounds[i], 500);
    CineSvc().sndClose(s->sounds[i]);
  }
  CineSvc().sndSetVariable(CINE_SOUND_VARIABLE, 0);
  // Must come before the delete, because the handler was registered with the script as its
  // parameter.
  CineSvc().sndUnregisterHandler(CINE_SPEECH_HANDLER);
  // Every bound token, whatever its number, gets its character back whole.
  for (uint32_t i = 0; i < s->characters.Count(); ++i)
    CineSvc().avSetOpacity(s->characters[i].agent, 1.0f, 0);
  CineClearSpeech();
  delete s;
  CineSvc().postFadeOut(0);
  // Brings the sound types back to full level over 250 ms, whatever level the script's statements
  // left them at.
  for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type)
    CineSvc().sndFadeTypeVolume(type, 1.0f, 250);
}

void CineScriptBindCharacter(CinematicScript *s, uint32_t token, uint32_t agent,
                             const char16_t *name) {
  // The name, which must not be null, is added to the pool with its terminator. Binding a token
  // again changes its agent and name offset, while the old name stays in the pool.
  const uint32_t offset = s->pool.Count();
  s->pool.Append(name, (uint32_t)std::char_traits<char16_t>::length(name) + 1);
  if (CineCharToken *c = CineFindCharacter(s, token)) {
    c->agent = agent;
    c->nameOffset = offset;
  } else {
    s->characters.Add({token, agent, offset});
  }
  // Gets an entry for each call, so unlike characters it can hold the same token more than once.
  s->bindings.Add({token, agent});
}

void CineScriptStart(CinematicScript *s) {
  s->flags |= CINE_FLAG_STARTED;
  for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
    // Read before the fade level is touched, and kept for CineScriptRestoreVolumes.
    s->savedVolumes[type] = CineSvc().sndGetTypeVolume(type);
    CineSvc().sndFadeTypeVolume(type, 1.0f, 0);
  }
  Capture(s);
  // The cinematic begins at the default field of view, whatever the game camera answered.
  s->startFov = CINE_FOV_DEFAULT;
  TakeStart(s);
}

void CineScriptStartScene(CinematicScript *s, uint32_t scene) {
  if (scene >= s->scenes.Count())
    return;
  // Scene 1 begins the clock again and captures once more, since the game camera may have moved
  // after CineScriptStart.
  if (scene == 1) {
    s->time = 0;
    Capture(s);
    s->startFov = CINE_FOV_DEFAULT;
    TakeStart(s);
  }
  const float now = s->time;
  if (scene != 0) {
    // Keys at the present moment hold the current view, so a first key that interpolates has
    // something to move from and the scenes join without a jump.
    s->angleKeys.push_back({now, 23, 0, s->cameraAngle});
    s->fovKeys.push_back({now, 25, 0, s->cameraFov, 0});
    // Marked as resolved because the point is already known; otherwise kind 30 would look up
    // position token 0.
    CineLookKey k = {now, 30, CINE_KEY_RESOLVED, {}, {}};
    memcpy(k.position, s->lookAt, sizeof(k.position));
    s->lookKeys.push_back(k);
  }
  const CineScene range = s->scenes[scene];
  for (uint32_t i = range.first; i < range.first + range.count; ++i) {
    const CineStatement &st = s->statements[i];
    // Statement times count from the start of the scene: 1.5 in a scene started at 12 is due at
    // 13.5. The queues are not sorted and are read from the front, so the times within a scene
    // should not go backwards.
    const float at = now + st.time;
    const uint32_t *p = st.p;
    switch (st.id) {
      case 23:
      case 24:
        s->angleKeys.push_back(
            {at, st.id, KeyFlags(p[3]), {std::bit_cast<float>(p[0]), std::bit_cast<float>(p[1]), std::bit_cast<float>(p[2]), p[3]}});
        break;
      case 25:
      case 26:
        s->fovKeys.push_back({at, st.id, EaseFlags(p[1]), std::bit_cast<float>(p[0]), p[1]});
        break;
      case 29: case 30: case 31: case 32: case 33: {
        uint32_t flags = st.id == 33 ? 0x50 : EaseFlags(p[1]) | (st.id == 29 ? 0x40 : 0);
        s->lookKeys.push_back({at, st.id, flags, {p[0], p[1], p[2]}, {}});
        break;
      }
      default:
        if (IsGeneral(st.id))
          s->general.push_back({at, st.id, st.group, {p[0], p[1], p[2]}});
        break;
    }
  }
}

// Events that have not fired yet are discarded, not run, and the camera goes back to the captured
// view.
void CineScriptFinish(CinematicScript *s) {
  s->flags |= CINE_FLAG_END;
  s->angleKeys.clear();
  s->fovKeys.clear();
  s->general.clear();
  s->lookKeys.clear();
  TakeStart(s);
}

// Sets the flag and nothing else: keys and events stay queued until the owner reads the flag and
// acts on it.
void CineScriptRequestEnd(CinematicScript *s) {
  s->flags |= CINE_FLAG_END;
}

void CineScriptAdvance(CinematicScript *s, float elapsed) {
  s->time += elapsed;
  // The camera is brought up to date first, so an event that fires in the same step already sees
  // the new view.
  AdvanceAngle(s);
  AdvanceFov(s);
  AdvanceLook(s);
  while (!s->general.empty() && s->general.front().time <= s->time) {
    // Copied and removed before it fires, so a change to the queue inside CineFire cannot
    // invalidate the event in use.
    const CineGeneralEvent e = s->general.front();
    s->general.pop_front();
    CineFire(s, e);
  }
}

void CineScriptCamera(CinematicScript *s, float position[3], float lookAt[3], float *fov,
                      uint32_t *flags) {
  memcpy(lookAt, s->lookAt, sizeof(s->lookAt));
  const float d = s->cameraAngle.distance, y = s->cameraAngle.yaw, p = s->cameraAngle.pitch;
  // The reverse of the sums in Capture: distance 100, yaw 0 and pitch -0.6435 give the offset (80,
  // 0, 60) from the look-at point. The height offset is then taken from z.
  position[0] = s->lookAt[0] + std::cos(y) * std::cos(p) * d;
  position[1] = s->lookAt[1] + std::sin(y) * std::cos(p) * d;
  position[2] = s->lookAt[2] - d * std::sin(p) - s->heightOffset;
  *fov = s->cameraFov < FOV_MIN || s->cameraFov > FOV_SHOWN_MAX ? CINE_FOV_DEFAULT : s->cameraFov;
  // The bit is added and not cleared, so the caller must set *flags before the call.
  if (s->flags & CINE_FLAG_LOOK_AT_MOVING)
    *flags |= CINE_FLAG_LOOK_AT_MOVING;
  // At distance 0 the camera sits on its own target and has no direction to look in, so the state
  // is logged for diagnosis.
  if (d == 0)
    CineLog(2,
        "Cinematic Camera: mission=%d, t=%g, lookAt=(%g,%g,%g) cam=(%g,%g,%d) "
        "lookAtStart=(%g,%g,%g), flags=%x",
        (int)CineSvc().missionId(), s->time, s->lookAt[0], s->lookAt[1], s->lookAt[2], y, p,
        (int)s->cameraAngle.mode, s->startLookAt[0], s->startLookAt[1], s->startLookAt[2],
        s->flags);
}

void CineScriptRestoreVolumes(CinematicScript *s) {
  // Without this flag the type volumes are left as they are.
  if (!(s->flags & CINE_FLAG_VOLUMES))
    return;
  for (uint32_t type = 0; type < CINE_SOUND_TYPES; ++type) {
    CineSvc().sndSetTypeVolume(type, s->savedVolumes[type]);
    CineSvc().sndFadeTypeVolume(type, 1.0f, 0);
  }
}

uint32_t CineScriptGetFlags(const CinematicScript *s) { return s->flags; }
bool CineScriptHasPendingEvents(const CinematicScript *s) { return !s->general.empty(); }
uint32_t CineScriptGetStatementCount(const CinematicScript *s) { return s->statements.Count(); }
// Null past the end. The pointer goes into the script and is valid no longer than it.
const CineStatement *CineScriptGetStatement(const CinematicScript *s, uint32_t index) {
  return index < s->statements.Count() ? &s->statements.m_data[index] : nullptr;
}
uint32_t CineScriptGetSceneCount(const CinematicScript *s) { return s->scenes.Count(); }
// An unknown scene gives an empty range, the same as a number the script skipped.
CineScene CineScriptGetScene(const CinematicScript *s, uint32_t scene) {
  return scene < s->scenes.Count() ? s->scenes.m_data[scene] : CineScene{};
}
// Leaves out untouched when the token is unknown, so the result has to be checked.
bool CineScriptGetPosition(const CinematicScript *s, uint32_t token, float out[3]) {
  const CinePosToken *p = CineFindPosition(const_cast<CinematicScript *>(s), token);
  if (p)
    memcpy(out, p->position, sizeof(p->position));
  return p != nullptr;
}
uint32_t CineScriptGetCharacter(const CinematicScript *s, uint32_t token) {
  // The shared lookup takes a non-const script, but it changes nothing, so the cast keeps this
  // getter's promise.
  return CineAgentOf(const_cast<CinematicScript *>(s), token);
}
const char16_t *CineScriptGetString(const CinematicScript *s, uint32_t offset) {
  return CinePooled(const_cast<CinematicScript *>(s), offset);
}
float CineScriptGetTime(const CinematicScript *s) { return s->time; }
CineCameraAngle CineScriptGetCameraAngle(const CinematicScript *s) { return s->cameraAngle; }
float CineScriptGetFov(const CinematicScript *s) { return s->cameraFov; }
uint32_t CineScriptGetGeneralEventCount(const CinematicScript *s) {
  return (uint32_t)s->general.size();
}

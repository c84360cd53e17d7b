// Screen labels and the map-name label.
#include "yv/ui/game/gmscreenlabel.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/rtl/log.h"
#include "engine/controls/ctl.h"
#include "engine/controls/ctlml.h"
#include "engine/frame/frfade.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frtext.h"
#include "engine/frame/frtimer.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/guild/cli/guildcli.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/ui/game/gmshell.h"

namespace {

// The entries are filled in by position, so they must stay in the field order of GmLabelServices.
const GmLabelServices REAL_SERVICES = {
    MissionCliGetMissionId, MissionCliGetMap,     GmMapGetDisplayKind, ConstMissionGetClientData,
    GuildCliGetHostGuildId, GuildCliGetGuildName, GuildCliGetGuildTag, GuildCliFindMissionOwner,
};
// GmLabelShowMapName makes its map and guild lookups through this copy, so replacing it swaps the
// whole world the label sees.
GmLabelServices s_services = REAL_SERVICES;

enum : uint32_t {
  TEXT_STYLE_CONTROL = 0x24100,
  LABEL_STYLE = FRAME_STYLE_FILL_PARENT,
  GAP = 12,
  MAP_OUTPOST = 0,
  TEXT_GUILD_NAME_TAG = 510,  // "%str1% [%str2%]"
  TEXT_GUILD_HELD = 33061,    // the place's kind, then the holding guild
};
constexpr float DEFAULT_HOLD = 4, SHOW_FADE = 2, CLEAR_FADE = 1;
constexpr float MAP_DELAY = 3, MAP_HOLD = 6, MAP_FADE = 2;

// The label frames, ascending.
std::vector<uint32_t> s_labels;

// Inserting at the lower bound keeps the list sorted, which the binary search in Remove relies on.
void Insert(uint32_t frame) {
  s_labels.insert(std::lower_bound(s_labels.begin(), s_labels.end(), frame), frame);
}

// A frame that is not listed is left alone. That is the normal case after GmLabelClearAll, which
// empties the list while its frames live on until their fade ends and their destroy messages
// arrive.
void Remove(uint32_t frame) {
  auto it = std::lower_bound(s_labels.begin(), s_labels.end(), frame);
  if (it != s_labels.end() && *it == frame)
    s_labels.erase(it);
}

// Rounds to whole seconds, halves upward, and turns negatives into 0: 2.5 becomes 3, 0.4 becomes
// 0. Fractions of a hold or fade are therefore lost.
uint32_t Word(float seconds) {
  return (uint32_t)std::lround(std::max(seconds, 0.0f));
}
// The hold sits in the upper 16 bits of the frame's user data and the fade in the lower 16, as
// Create packs them.
float Hold(uint32_t frame) {
  return (float)(FrameGetUserData(frame) >> 16);
}
float Fade(uint32_t frame) {
  return (float)(FrameGetUserData(frame) & 0xffff);
}

// Makes one text child, fully transparent so that nothing shows until FadeIn runs on it. Returns 0
// if the frame cannot be created; a colour of 0 leaves the text style's own.
uint32_t MakeText(uint32_t frame, int32_t code, const char16_t *coded, uint32_t style,
                  uint32_t color) {
  uint32_t text = FrameCreate(frame, TEXT_STYLE_CONTROL, code, CtlTextMlProc, (void *)coded, nullptr);
  if (!text)
    return 0;
  FrameSetTextStyle(text, (int32_t)style);
  FrameSetOpacity(text, 0);
  if (color)
    CtlTextMlSetColor(text, color);
  FrameSetMouseFlags(text, 0, ~0u);
  return text;
}

// Sets up a new label frame and starts only the title's timer; OnTimer starts the others from
// there. Without a record the frame is listed but has neither texts nor timers, so it stays until
// it is cleared or destroyed.
void Create(uint32_t frame, const GmLabelRecord *rec) {
  FrameSetMouseFlags(frame, 0, ~0u);
  Insert(frame);
  if (!rec)
    return;
  MakeText(frame, GM_LABEL_CHILD_TITLE, rec->title, GM_LABEL_STYLE_TITLE, rec->color);
  MakeText(frame, GM_LABEL_CHILD_SUBTITLE, rec->subtitle, rec->subtitleStyle, rec->color);
  // The record is the creator's local and is gone when the timers fire, so the hold and fade are
  // kept in the frame itself. A hold of 6 and a fade of 2 give 0x00060002; the mask keeps a large
  // fade out of the hold's half.
  FrameSetUserData(frame, (Word(rec->hold) << 16) | (Word(rec->fade) & 0xffff));
  FrameSetTimer(frame, GM_LABEL_TIMER_TITLE, std::max(rec->delay, 0.0f));
}

void FadeIn(uint32_t frame, int32_t code) {
  if (uint32_t child = FrameGetChild(frame, code))
    FrameFadeOpacity(child, 0, 1, Fade(frame), FRAME_FADE_FROM_SOURCE);
}

// Drives the label's life. The hold counts from the start of the title's fade in, not its end: a
// map name with delay 3, hold 6 and fade 2 shows its title from 3 s, its subtitle from 4 s, fades
// out from 9 s and is gone at about 11 s.
void OnTimer(uint32_t frame, uint32_t timer) {
  switch (timer) {
    case GM_LABEL_TIMER_TITLE:
      FadeIn(frame, GM_LABEL_CHILD_TITLE);
      FrameSetTimer(frame, GM_LABEL_TIMER_SUBTITLE, 1);
      FrameSetTimer(frame, GM_LABEL_TIMER_FADE_OUT, Hold(frame));
      break;
    case GM_LABEL_TIMER_SUBTITLE:
      FadeIn(frame, GM_LABEL_CHILD_SUBTITLE);
      break;
    case GM_LABEL_TIMER_FADE_OUT:
      // Fades the label frame, and with it both texts, then destroys it; the destroy message takes
      // it off the list, so it still counts while fading here.
      FrameFadeOpacity(frame, 1, 0, Fade(frame), FRAME_FADE_DESTROY);
      break;
    default:
      break;
  }
}

FramePoint Measured(uint32_t child, float w, float h) {
  FramePoint size = {0, 0};
  if (child)
    FrameMeasure(&size, child, {w, h});
  return size;
}

// Centres both texts across and stacks them as one block around the middle. In a height of 600
// with a title of 40 and a subtitle of 20, the subtitle starts at 264 and the title at 264 + 20 +
// 12 = 296, ending at 336. The gap is counted even when the subtitle measures zero, which puts a
// lone title 6 off the middle.
void Layout(uint32_t frame, const FrameLayoutRec *rec) {
  float w = rec->clientWidth, h = rec->clientHeight;
  uint32_t title = FrameGetChild(frame, GM_LABEL_CHILD_TITLE);
  uint32_t subtitle = FrameGetChild(frame, GM_LABEL_CHILD_SUBTITLE);
  FramePoint ts = Measured(title, w, h), ss = Measured(subtitle, w, h);
  float sy = h / 2 - (ts.y + ss.y + (float)GAP) / 2;
  if (subtitle)
    FrameSetRect(subtitle, {(w - ss.x) / 2, sy}, ss);
  if (title)
    FrameSetRect(title, {(w - ts.x) / 2, sy + ss.y + (float)GAP}, ts);
}

// The subtitle of a kind of place; 0 for none.
uint32_t SubtitleText(uint32_t type) {
  // Kinds 3, 4, 16 and 17 have no text here; GmLabelShowMapName handles 4 itself before asking.
  switch (type) {
    case 0: return 819;
    case 1: case 12: case 15: return 23682;
    case 2: case 14: return 23681;
    case 5: case 6: return 31435;
    case 7: return 818;
    case 8: return 1213;
    case 9: return 820;
    case 10: return 32240;
    case 11: return 31434;
    case 13: return 32241;
    case 18: return 71287;
    case 19: return 77605;
    default: return 0;
  }
}

// Null parts become empty strings, so an unknown guild reads " []". The final 0 ends the argument
// list.
std::u16string GuildText(const char16_t *name, const char16_t *tag) {
  return TextEncodeIdArgs(TEXT_GUILD_NAME_TAG, TEXT_PARAM_LITERAL_FIRST, name ? name : u"",
                          TEXT_PARAM_LITERAL_FIRST + 1, tag ? tag : u"", 0u);
}

}  // namespace

// The create message carries the address of the pointer given to FrameCreate, hence the double
// indirection. Create and destroy go on to the default procedure as well, while layout and timer
// messages end here.
int32_t GmLabelProc(const FrameMsgHdr *hdr, void *param, void *extra) {
  switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
      Create(hdr->frameId, param ? *(const GmLabelRecord **)param : nullptr);
      break;
    case FRAME_MSG_DESTROY:
      Remove(hdr->frameId);
      break;
    case FRAME_MSG_LAYOUT:
      if (param)
        Layout(hdr->frameId, (const FrameLayoutRec *)param);
      return 1;
    case FRAME_MSG_TIMER:
      if (param)
        OnTimer(hdr->frameId, ((const FrameTimerMsg *)param)->timerId);
      return 1;
    default:
      break;
  }
  return FrameDefProc(hdr, param, extra);
}

// The old labels must be cleared before the new frame is made, since its create message lists it
// and a later clear would fade it out too. The emphasised style needs both the flag and a
// non-empty subtitle.
uint32_t GmLabelShow(uint32_t parent, int32_t childCode, const GmLabelShowRec &rec) {
  GmLabelClearAll();
  bool subtitle = rec.subtitle && *rec.subtitle;
  GmLabelRecord label = {rec.title,
                         rec.subtitle,
                         subtitle && rec.subtitleFlag ? (uint32_t)GM_LABEL_STYLE_SUBTITLE_EMPHASIS
                                                      : (uint32_t)GM_LABEL_STYLE_SUBTITLE,
                         rec.color,
                         0,
                         rec.hold > 0 ? rec.hold : DEFAULT_HOLD,
                         SHOW_FADE};
  return FrameCreate(parent, LABEL_STYLE, childCode, GmLabelProc, &label, nullptr);
}

void GmLabelShowMapName(uint32_t parent) {
  // Map ids come from the server.
  uint32_t mapId = s_services.missionId();
  // Checked before the id reaches any table lookup.
  if (mapId >= MISSIONS) {
    LogMsgA(2, "Map name: map %u past the map table", mapId);
    return;
  }
  const ConstMissionClientData *map = s_services.mapData(mapId);
  if (!map || mapId == GM_LABEL_MAP_NONE)
    return;
  uint32_t type = s_services.locationType(mapId);
  // In an outpost every kind passes this test; elsewhere only 2, 14 and 18 do, so kind 3 on a game
  // map shows nothing.
  if (s_services.mapKind() != MAP_OUTPOST && type != 2 && type != 14 && type != 18)
    return;
  // The strings are owned by this function so that the pointers in the record stay valid until the
  // frame has been created.
  std::u16string title = TextEncodeId(map->words[GM_LABEL_MISSION_WORD_NAME]);
  std::u16string subtitle;
  uint32_t style = GM_LABEL_STYLE_SUBTITLE;
  if (type == 4) {
    // A guild hall names its host guild; one the guild client does not
    // know yet still shows the hall.
    uint32_t guild = s_services.hostGuild();
    if (!guild)
      LogMsgA(2, "Guild hall %u: host guild not known", mapId);
    subtitle = guild ? GuildText(s_services.guildName(guild), s_services.guildTag(guild))
                     : GuildText(nullptr, nullptr);
    style = GM_LABEL_STYLE_SUBTITLE_EMPHASIS;
  } else if (uint32_t text = SubtitleText(type)) {
    subtitle = TextEncodeId(text);
  }
  // A map marked as one a guild can hold gets the holder added to its subtitle. If no owner is
  // found, the subtitle and style chosen above stand.
  if (map->words[GM_LABEL_MISSION_WORD_GUILD])
    if (const GuildCliMission *owner = s_services.mapOwner(mapId)) {
      std::u16string holder = GuildText(owner->name, owner->tag);
      // With a kind text the result reads like "Town held by Owners [OWN]"; without one only the
      // second parameter is supplied.
      subtitle = subtitle.empty()
                     ? TextEncodeIdArgs(TEXT_GUILD_HELD, TEXT_PARAM_CODED_FIRST + 1, holder.c_str(), 0u)
                     : TextEncodeIdArgs(TEXT_GUILD_HELD, TEXT_PARAM_CODED_FIRST, subtitle.c_str(),
                                        TEXT_PARAM_CODED_FIRST + 1, holder.c_str(), 0u);
      style = GM_LABEL_STYLE_SUBTITLE_EMPHASIS;
    }
  // Cleared only after the early returns, so a map that shows no name leaves the present labels
  // running.
  GmLabelClearAll();
  GmLabelRecord label = {title.c_str(), subtitle.empty() ? nullptr : subtitle.c_str(), style, 0,
                         MAP_DELAY, MAP_HOLD, MAP_FADE};
  FrameCreate(parent, LABEL_STYLE, GM_LABEL_CHILD_CODE, GmLabelProc, &label, nullptr);
}

// The list is swapped out first, so a Remove caused by a frame's destruction cannot change the
// vector being walked, and the labels stop counting at once.
void GmLabelClearAll() {
  std::vector<uint32_t> labels;
  labels.swap(s_labels);
  for (uint32_t frame : labels) {
    // A timer left running could still fade a text in or start a second fade out on a label that
    // is already leaving.
    for (uint32_t timer : {GM_LABEL_TIMER_TITLE, GM_LABEL_TIMER_SUBTITLE, GM_LABEL_TIMER_FADE_OUT})
      FrameKillTimer(frame, timer);
    FrameFadeOpacity(frame, 1, 0, CLEAR_FADE, FRAME_FADE_DESTROY);
  }
}

uint32_t GmLabelCount() {
  return (uint32_t)s_labels.size();
}

GmLabelServices GmLabelSetServices(const GmLabelServices *services) {
  GmLabelServices previous = s_services;
  s_services = services ? *services : REAL_SERVICES;
  return previous;
}

const GmLabelServices *GmLabelDefaultServices() {
  return &REAL_SERVICES;
}

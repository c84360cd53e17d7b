// Screen labels: a title and a subtitle that fade in at the centre of the
// screen and fade out again, such as the name of the map just entered. A
// new label fades out those still shown.
//
// Threads: the UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

struct ConstMissionClientData;
struct GuildCliMission;

// The create record of a label frame.
struct GmLabelRecord {
  const char16_t *title;     // coded
  const char16_t *subtitle;  // coded; null or empty: none
  uint32_t subtitleStyle;    // text style
  uint32_t color;            // ARGB of both texts; 0: the styles' own
  float delay, hold, fade;   // seconds
};

// What GmLabelShow is given.
struct GmLabelShowRec {
  const char16_t *title;
  const char16_t *subtitle;
  uint32_t subtitleFlag;  // the subtitle in the emphasised style
  float hold;             // 0 or less: 4 seconds
  uint32_t color;
};

enum : int32_t {
  GM_LABEL_CHILD_TITLE = 0,
  GM_LABEL_CHILD_SUBTITLE = 1,
  // The view's child code of the map-name label; labels fading out share it.
  GM_LABEL_CHILD_CODE = 135,
};

enum : uint32_t {
  GM_LABEL_TIMER_TITLE = 0,
  GM_LABEL_TIMER_SUBTITLE = 1,
  GM_LABEL_TIMER_FADE_OUT = 2,
  GM_LABEL_STYLE_TITLE = 10,
  GM_LABEL_STYLE_SUBTITLE = 9,
  GM_LABEL_STYLE_SUBTITLE_EMPHASIS = 8,
  GM_LABEL_MAP_NONE = 646,  // a map that never shows its name
  GM_LABEL_MISSION_WORD_GUILD = 10,
  GM_LABEL_MISSION_WORD_NAME = 29,
};

int32_t GmLabelProc(const FrameMsgHdr *hdr, void *param, void *extra);

// Fades out every label, then shows one; returns the new frame.
uint32_t GmLabelShow(uint32_t parent, int32_t childCode, const GmLabelShowRec &rec);
// The current map's name, where its kind of place shows one.
void GmLabelShowMapName(uint32_t parent);
// Every label fades out over a second and is destroyed.
void GmLabelClearAll();
// The labels listed: made and not yet cleared nor destroyed.
uint32_t GmLabelCount();

// ---- Seams ------------------------------------------------------------------------

struct GmLabelServices {
  uint32_t (*missionId)();                       // MissionCliGetMissionId
  uint32_t (*mapKind)();                         // MissionCliGetMap: 0 outpost
  uint32_t (*locationType)(uint32_t mapId);      // GmMapGetDisplayKind
  const ConstMissionClientData *(*mapData)(uint32_t mapId);  // ConstMissionGetClientData
  uint32_t (*hostGuild)();                       // GuildCliGetHostGuildId
  const char16_t *(*guildName)(uint32_t guild);  // GuildCliGetGuildName
  const char16_t *(*guildTag)(uint32_t guild);   // GuildCliGetGuildTag
  const GuildCliMission *(*mapOwner)(uint32_t mapId);  // GuildCliFindMissionOwner
};
// Null restores the real ones; returns the previous ones.
GmLabelServices GmLabelSetServices(const GmLabelServices *services);
// The real entries, which null restores (start-up installs them).
const GmLabelServices *GmLabelDefaultServices();

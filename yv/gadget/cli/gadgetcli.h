// The gadget client: the table of gadget kinds the game server defines for
// the map, the client data and views of gadget agents, and the server's
// commands to gadget views, map props and the UI (it sends nothing).
// Context in property slot 14; everything runs on the UI thread.
//
// Server messages never assert: a gadget index past the cap, a team the
// mission client does not know or a colour outside the team colours is
// dropped with a log line.
#pragma once

#include <cstdint>

#include "engine/gr/grtex.h"
#include "net/msg/msgcodec.h"
#include "yv/agentview/avgadget.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  GADGET_FLAG_NO_VIEW = 0x01,  // never shown, takes no view commands

  GADGET_STATE_OPEN = 0x01,
  GADGET_STATE_FLAG = 0x20,  // passed on to the view by itself

  GADGET_NAME_CHARS = 32,
  GADGET_TEXT_CHARS = 122,

  // What the server may make the client hold: the table stops growing at
  // the index cap, the pending text at its character cap.
  GADGET_INDEX_LIMIT = 4096,
  GADGET_PENDING_TEXT_MAX = 4096,

  GADGET_PROP_SEQUENCES = 24,

  GADGET_RECV_FIRST = 266,
  GADGET_RECV_LAST = 280,
  GADGET_RECV_MESSAGES = 15,

  UI_MSG_GADGET_TEXT = 0x100000a2,          // GadgetCliTextNotice (268)
  UI_MSG_GADGET_PENDING_TEXT = 0x100000a4,  // GadgetCliTextNotice (271)
};

// The keys of the model sequences that message 273 names by index.
extern const uint32_t GADGET_PROP_SEQUENCE_KEYS[GADGET_PROP_SEQUENCES];

// ---------------------------------------------------------------------------
// Records

// One gadget kind; slots that no message filled are zero.
struct GadgetCliGadget {
  uint32_t modelFile;  // archive file id
  uint32_t flags;      // GADGET_FLAG_*
  uint32_t scale;      // percent, 8 bits
  char16_t *name;      // heap copy or null
};

// The client data of every gadget agent.
struct GadgetCliAgent {
  uint32_t agent;
  uint32_t flags;  // the gadget's flags when the agent was made
  uint32_t index;  // gadget index
  uint32_t state;  // last state of message 280
  char16_t *ownName;  // from message 278, heap copy or null
};

// Payload of UI_MSG_GADGET_TEXT and UI_MSG_GADGET_PENDING_TEXT.
struct GadgetCliTextNotice {
  uint32_t zero;
  uint32_t value;
  const char16_t *text;  // null: no text
};

// ---------------------------------------------------------------------------
// Context and tables

// Registers the agent factories of definitions 2 and 3.
void *GadgetCliContextCreate();
void GadgetCliContextDestroy(void *context);
// Static initialiser bodies.
void GadgetCliRegisterContext();
void GadgetCliRegisterMessages(void *owner = nullptr);

typedef uint32_t (*GadgetCliRecvProc)(const void *record, void *param);
// The handler of a receive id, null for another id.
GadgetCliRecvProc GadgetCliGetRecvProc(uint32_t messageId);

// ---------------------------------------------------------------------------
// Reads

uint32_t GadgetCliGetGadgetCount();
// index < GadgetCliGetGadgetCount() (asserted).
const GadgetCliGadget *GadgetCliGetGadget(uint32_t index);
// A gadget agent's data; null for an agent that is not one.
const GadgetCliAgent *GadgetCliGetAgent(uint32_t agent);
// The agent must be a gadget (asserted): its own name when message 278 set
// one, else its gadget's name.
const char16_t *GadgetCliGetGadgetName(uint32_t agent);
// The pending text of message 270, null when empty.
const char16_t *GadgetCliGetPendingText();

// Paints a texture in a team's colours: the team's guild cape with useCape
// and a cape, else the colour's team tint. A team the mission client does
// not know leaves the texture alone, with a log line. The map calls it for
// props that message 275 gave a team.
void GadgetCliPaintTeamTexture(HGrTexture texture, uint32_t teamToken, uint32_t useCape);

// What the gadget views ask of the client (names, team colours); start-up
// installs it with AvGadgetSetServices.
const AvGadgetServices *GadgetCliViewServices();

// ---------------------------------------------------------------------------
// Seams

typedef void (*GadgetCliPainterProc)(HGrTexture texture, uint32_t teamToken, uint32_t useCape);

// The views of gadget agents, the map's props and the UI. The defaults are
// the agent views', the map's and the frames'; view calls for an agent
// without a gadget view do nothing.
struct GadgetCliServices {
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  void (*viewCreate)(uint32_t agent, const AvGadgetRecord *record);
  void (*viewDestroy)(uint32_t agent);
  void (*viewOpen)(uint32_t agent, uint32_t state);
  void (*viewClose)(uint32_t agent, uint32_t state);
  void (*viewLaunch)(uint32_t agent);
  void (*viewSetColor)(uint32_t agent, uint32_t colorId);  // 0: the model's own
  void (*viewSetTeam)(uint32_t agent, uint32_t teamToken);
  void (*viewSetFlag)(uint32_t agent, bool on);
  void (*propPlaySequence)(uint32_t propId, uint32_t key, uint32_t playFlags);
  void (*propSetTint)(uint32_t propId, const float tint[5]);
  void (*propRestoreTexture)(uint32_t propId, uint32_t blitId);
  // A null painter removes it.
  void (*propSetTeamPainter)(uint32_t propId, uint32_t teamToken, GadgetCliPainterProc painter);
  void (*propSetPathBlocked)(uint32_t propId, uint32_t part, bool free);
  void (*propSetSightState)(uint32_t propId, uint32_t state);  // 1 or 2
};

// Null restores the defaults; returns the previous table.
const GadgetCliServices *GadgetCliSetServices(const GadgetCliServices *services);
// The real entries, which null restores (start-up installs them).
const GadgetCliServices *GadgetCliDefaultServices();
const GadgetCliServices *GadgetCliGetServices();

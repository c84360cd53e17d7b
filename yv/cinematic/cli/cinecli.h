// The cinematic client: collects the cut scene's script that the game
// server sends in pieces, starts and ends the cinematic mode of the map,
// the agent views and the downloader, feeds the script the frame time and
// gives the game camera the script's camera; the player's skip request goes
// to the server. Context in property slot 12; everything runs on the UI
// thread.
//
// Server messages never assert: one that needs a script while none exists
// is logged and dropped, and the connection stays up.
#pragma once

#include <cstdint>

#include "base/rtl/array.h"
#include "net/msg/msgcodec.h"
#include "yv/cinematic/cinescript.h"
#include "yv/net/cli/gcconn.h"

// ---------------------------------------------------------------------------
// Constants

enum : uint32_t {
  CINE_SEND_SKIP = 98,
  CINE_RECV_FIRST = 256,
  CINE_RECV_LAST = 263,
  CINE_RECV_MESSAGES = 8,
  CINE_NAME_CHARS = 80,
  CINE_PIECE_BYTES = 1024,
  // The most script bytes the pieces may collect; a piece past it is
  // dropped with a log line.
  CINE_SCRIPT_BYTES_MAX = 1u << 20,

  // Flags of CinematicCliUpdate.
  CINE_UPDATE_ENDED = 0x01,
  CINE_UPDATE_MOVING = 0x02,
};

// UI messages of the client; payloads are records of words.
enum : uint32_t {
  UI_MSG_CINE_NOTIFY = 0x10000074,   // {a, b}
  UI_MSG_CINE_STARTED = 0x10000075,  // plain value: 0 (259) or 1 (261)
  UI_MSG_CINE_ENDED = 0x10000079,
  UI_MSG_CINE_FLAGGED = 0x1000007a,
};

// ---------------------------------------------------------------------------
// Context

struct CinematicCliContext {
  uint32_t agent;  // the map's cinematic agent, 0 none
  CinematicScript *script;
  TArray<uint8_t> received{256};
};
void *CinematicCliContextCreate();
void CinematicCliContextDestroy(void *context);
// The context of the current property context, or null.
CinematicCliContext *CinematicCliGetContext();

// ---------------------------------------------------------------------------
// API

// True while a script exists (built or started).
bool CinematicCliIsPlaying();
// Each frame of the cinematic camera: advances the script and fills the
// camera; CINE_UPDATE_ENDED when the script ended in this call. Without a
// script it reports CINE_UPDATE_ENDED and leaves the outputs alone.
void CinematicCliUpdate(float elapsed, float position[3], float lookAt[3], float *fov,
                        uint32_t *flags);
// Sends the skip request while a script exists; always 0.
uint32_t CinematicCliRequestSkip();
// Leaving the game or the map connection: ends the cinematic without the
// UI notice and forgets the pieces and the cinematic agent.
void CinematicCliReset();

// ---------------------------------------------------------------------------
// Messages

// Files the tables with the channel of protocol and owner (null: the game
// connection's). Run once before main by a static initialiser; the fuzz
// target takes a channel of its own, whose protocol must allow the large
// fields of a receiver.
void CinematicCliRegisterMessages(void *owner = nullptr, uint32_t protocol = GC_PROTOCOL_GAME);
typedef uint32_t (*CinematicCliRecvProc)(const void *record, void *param);
CinematicCliRecvProc CinematicCliGetRecvProc(uint32_t messageId);

// ---------------------------------------------------------------------------
// Seams

struct CinematicCliServices {
  // {message id, fields} on the game connection; nothing without one.
  void (*send)(const MsgFieldValue *fields, uint32_t count);
  // FrameBroadcastMessage; the payload is null, a plain value or an array
  // of words.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  void (*log)(uint32_t severity, const char *text);
  int32_t (*mapGetId)();
  void (*mapBeginCinematic)();
  void (*mapEndCinematic)();
  void (*avBeginCinematic)();
  void (*avEndCinematic)();
  // The downloader holds its pending downloads while a cinematic runs.
  void (*dnSetCinematic)(bool on);
};
// Null restores the defaults; returns the previous services.
const CinematicCliServices *CinematicCliSetServices(const CinematicCliServices *services);
// The real entries, which null restores (start-up installs them).
const CinematicCliServices *CinematicCliDefaultServices();

// The comm client: the player's chat lines and slash commands to the game
// server (message 99), the last sixteen of them kept for the server to have
// one forwarded to the login server (message 265), and localized chat texts
// put on the chat windows (UI message 0x1000007e). Module globals, UI
// thread only.
#pragma once

#include <cstdint>

#include "net/msg/msgcodec.h"

enum : uint32_t {
  COMM_TYPES = 15,  // chat channels

  COMM_SEND_TEXT = 99,      // {target agent id, line}
  COMM_RECV_FORWARD = 265,  // {slot}

  COMM_SENT_SLOTS = 16,
  COMM_TEXT_MAX_CHARS = 137,  // units of a line on the wire

  UI_MSG_COMM_CODED_TEXT = 0x1000007e,  // CommCliCodedText
};

// Payload of UI_MSG_COMM_CODED_TEXT; the text holds during the broadcast.
struct CommCliCodedText {
  uint32_t commType;
  const char16_t *text;
};

// ---------------------------------------------------------------------------
// API

// Keeps a copy of the whole line in the next slot and sends it, cut to
// COMM_TEXT_MAX_CHARS units, with the target (an agent id or 0).
void CommCliSendText(const char16_t *text, uint32_t target);
// Broadcasts the coded text on the comm type with the player ids of its
// arguments of kinds 13 to 15 turned into the names shown for them.
// Asserts a malformed coded text: callers validate what comes from outside.
void CommCliDisplayCodedText(uint32_t commType, const char16_t *codedText);
// The text id of a login-server status code; 0 for a code without one.
uint32_t CommCliGetCodeTextId(uint32_t code);
// Frees the kept lines; the next line takes slot 0 again.
void CommCliReset();
// Frees the kept lines; the next slot stays.
void CommCliShutdown();

// Files the tables with the game channel. Run once before main by a static
// initialiser; tests may run it again after the channel was shut down.
void CommCliRegisterMessages();

// ---------------------------------------------------------------------------
// Seams

struct CommCliServices {
  // The record {message id, fields} on the game connection; nothing without
  // one. MsgConnSendFields on GcGetGameConnection by default.
  void (*send)(const MsgFieldValue *fields, uint32_t count);
  // Login-channel message 17; GcSendText by default.
  void (*sendLoginText)(const char16_t *text);
  // FrameBroadcastMessage by default.
  void (*broadcast)(uint32_t uiMessage, const void *payload);
  // CharCliPlayerGetDisplayName by default.
  const char16_t *(*playerDisplayName)(uint32_t playerId);
};
// Null restores the defaults; returns the previous services.
const CommCliServices *CommCliSetServices(const CommCliServices *services);
// The real entries, which null restores (start-up installs them).
const CommCliServices *CommCliDefaultServices();

// The receive handler of message 265, for tests that feed records.
uint32_t CommCliForwardText(const void *record, void *param);

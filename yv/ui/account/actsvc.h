// What the account screens reach outside the frame system: the login
// client, the name rules, the licence table, preferences, options, the
// languages and the shell's boxes. One table, so tests replace any entry
// and a neighbour not in this build stays a harmless no-op until it is.
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// Login-client events: network events (EVENT_NETWORK) of the interactive
// context, which reach subscribed frames as FRAME_MSG_RAW_EVENT.
enum : uint32_t {
  GC_EVENT_TERRITORY = 10,            // u32 territory
  GC_EVENT_ACCOUNT_CREATED = 13,      // u32 result, then the reply (184 bytes)
  GC_EVENT_LOGIN_RESULT = 14,         // the 344-byte login block
  GC_EVENT_EMAIL_STATUS = 15,         // u32 status
  GC_EVENT_EMAIL_CHANGED = 16,        // u32 result, two addresses of 64 units
  GC_EVENT_VALIDATION_SENT = 17,      // u32 result
  GC_EVENT_MOTD = 51,                 // no data
  GC_EVENT_MATRIX_CARD_RESULT = 191,  // u32 result
  GC_EVENT_SECONDARY_AUTH = 205,      // u32 value
};

// Preferences the account screens read and write.
enum : uint32_t {
  ACT_PREF_FLAG_AUTO_HIDE_UI = 20,
  ACT_PREF_FLAG_EMAIL_ADDRESS = 45,  // remember the account name
  ACT_PREF_STRING_EMAIL = 0,
  ACT_PREF_STRING_SECURITY_CHARACTER = 2,
};

// Options of the command line.
enum ActOption : uint32_t {
  ACT_OPTION_EMAIL,
  ACT_OPTION_CHARACTER,
};

// One login-client event; false for any other raw event or one too short
// for its head. data holds bytes (never more than arrived).
struct ActClientEvent {
  uint32_t code;
  const uint8_t *data;
  uint32_t bytes;
  uint32_t Word() const;  // the first u32 of the data; 0 when shorter
};
bool ActReadClientEvent(const FrameRawEventRec *rec, ActClientEvent *out);

struct ActServices {
  // Login client.
  void (*gcLogin)(const char16_t *account, const char16_t *password, const char16_t *character,
                  const char16_t *extra);
  void (*gcLogout)();
  void (*gcCancel)(uint32_t type);
  void (*gcAcceptEula)(uint8_t version);
  void (*gcSelectGameAccount)(const char16_t *gameAccount);
  void (*gcSendMatrixCardAnswer)(const char16_t *answer);  // at most 10 units
  // The last territory the server reported; -1 while none is known.
  int32_t (*gcQueryTerritory)();
  int32_t (*gcGetAccountTerritory)();
  void (*friendListClear)();
  void (*gcGetAccountName)(char16_t *buffer, uint32_t chars);
  void (*currentCharacter)(char16_t *buffer, uint32_t chars);  // empty: none

  // Name rules: 0 when the account name is acceptable; whether one
  // character may appear in an account name.
  uint32_t (*nameFilterAccount)(const char16_t *name);
  bool (*nameCharAllowed)(char16_t ch);

  // The licence version for a territory; 0 when it has none.
  uint32_t (*eulaVersion)(int32_t territory);

  // Preferences and options.
  uint32_t (*prefGetFlag)(uint32_t pref);
  void (*prefSetFlag)(uint32_t pref, uint32_t value);
  const char16_t *(*prefGetString)(uint32_t pref);
  void (*prefSetString)(uint32_t pref, const char16_t *text);
  const char16_t *(*option)(ActOption option);  // empty when not given

  // Languages and installation.
  uint32_t (*textLanguage)();
  uint32_t (*osLanguage)();
  uint32_t (*localeCountry)();     // telephone country code of the user locale
  int32_t (*installTerritory)();   // the installation's territory; -1 none

  // Shell.
  void (*openUrl)(uint32_t urlId);
  void (*urlText)(uint32_t urlId, uint32_t chars, char *buffer);
  void (*runNetDiag)();
  // Error box for an error reply built from a login block (its code, the
  // server's address and territory).
  uint32_t (*errorBoxForLogin)(uint32_t parent, int32_t childCode, uint32_t kind,
                               const uint8_t *loginBlock);
  // Error box with a coded text; flag as the box's first flag.
  uint32_t (*errorBoxText)(uint32_t parent, int32_t childCode, const char16_t *coded, bool flag);
  // A message box with a coded text; it notifies 6 when closed.
  uint32_t (*messageBox)(uint32_t parent, int32_t childCode, const char16_t *coded);
  void (*broadcast)(uint32_t msgId);
  FrameProc netWaitProc;  // the network-wait dialog
  FrameProc hideUiProc;   // the hide-UI toggle

  // A uniform draw from [0, bound) for the matrix card's keypad; the
  // system's random source.
  uint32_t (*keypadDraw)(uint32_t bound, void *user);

  // The portal login's game accounts the login client holds, and its
  // second step.
  uint32_t (*gameAccountCount)();
  void (*gameAccountName)(uint32_t index, char16_t *buffer, uint32_t chars);
  void (*gcLoginSecondaryAuth)(const char16_t *code, uint32_t flags);
  // The game account already logged in; empty when none.
  void (*heldAccount)(char16_t *buffer, uint32_t chars);

  // The message of the day's clock (UTC, 100 ns units since 1601), this
  // week's value of weekly rotation 0 or 1, and the shell's opener for a
  // link's address.
  uint64_t (*fileTimeUtc)();
  uint32_t (*weeklyRotation)(uint32_t which);
  void (*openUrlText)(const char16_t *url);

  // Sends the account's validation mail again; changes its address (the
  // account name) with the password.
  void (*gcResendValidation)();
  void (*gcChangeEmail)(const char16_t *address, const char16_t *password);

  // Asks for a new account (e-mail of at most 64 units, password),
  // answered by GC_EVENT_ACCOUNT_CREATED; the account type of the login.
  void (*gcCreateAccount)(const char16_t *email, const char16_t *password);
  uint32_t (*gcGetAccountType)();
};

const ActServices &ActSvc();
// Replaces the table; null puts the defaults back.
void ActSetServices(const ActServices *services);
const ActServices *ActDefaultServices();

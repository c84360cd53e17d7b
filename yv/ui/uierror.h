// Error boxes: how the game UI shows a refusal or an error from the server.
// A small frame under the reporting window holds a skinned message box with
// the error's text and its three-digit number; the rules here turn an error
// reply into that text (code texts, special texts of some reply kinds,
// account restrictions, store transaction errors, the server address and a
// diagnostic suffix). Every text is a coded string; results built with the
// text module's scratch stay valid until its next TextResetScratch.
//
// UI thread only.
#pragma once

#include <cstdint>

#include "engine/frame/frame.h"

// An error reply as the network layer decoded it: the error code and the
// fields the reply kinds carry (zero or null where a kind has none).
struct UiErrorReply {
  uint32_t code;
  const char16_t *text;  // the reply's own text (a plain string), or null
  uint8_t address[24];   // the server's socket address; all zero: none
  int32_t territory;
  int16_t diag0;
  uint16_t diag1, diag2;
  int16_t diag3;
  uint32_t minutes;      // account restriction
  uint32_t restriction;  // restriction type
  uint32_t flagWord;     // kind 29: word 3 of the game frame's record
  uint32_t subCode;      // store transactions: the word after the code
};

// Notifications to the parent.
enum : uint32_t {
  UI_ERROR_NOTIFY_CLOSED = 6,  // standard box closed; choice box second button
  UI_ERROR_NOTIFY_FIRST = 7,   // choice box first button
};

// ---------------------------------------------------------------------------
// Texts

uint32_t UiErrorGetCodeTextId(uint32_t code);
const char16_t *UiErrorGetCodeText(uint32_t code);
const char16_t *UiErrorGetDurationText(uint32_t minutes, uint32_t restriction);
// *addressUsed is set when the address went into the text.
const char16_t *UiErrorGetTerritoryText(int32_t territory, const uint8_t address[24],
                                        bool *addressUsed);
// Reply kinds 55, 59 and 60; *shownCode gets the number to show.
const char16_t *UiErrorGetTransactionText(const UiErrorReply &reply, uint32_t *shownCode);
// Any reply kind; *shownCode gets the number to show (null asserts).
const char16_t *UiErrorGetReplyText(uint32_t kind, const UiErrorReply &reply,
                                    uint32_t *shownCode);
const char16_t *UiErrorAppendAddress(uint32_t code, const uint8_t *address, const char16_t *text);
// The store's sub-code text id, 0 when the table has none.
uint32_t UiErrorGetSubCodeTextId(uint32_t subCode);
// The bracketed diagnostic numbers, "" when the first is 0.
void UiErrorFormatDiagnostic(char16_t out[64], int16_t a, uint16_t b, uint16_t c, int16_t d);

// ---------------------------------------------------------------------------
// Boxes (each returns the box frame, 0 when none was made)

// A coded text from the server that is not well formed is dropped with a
// log line, and no box is made.
uint32_t UiErrorBoxCreate(uint32_t parent, int32_t childCode, const char16_t *coded,
                          bool firstFlag, bool secondFlag);
uint32_t UiErrorBoxCreateForError(uint32_t parent, int32_t childCode, uint32_t kind,
                                  const UiErrorReply &reply);
uint32_t UiErrorBoxCreateForCode(uint32_t parent, int32_t childCode, const char16_t *coded,
                                 uint32_t code);
uint32_t UiErrorBoxShowCode(uint32_t parent, int32_t childCode, uint32_t code);
uint32_t UiErrorBoxCreateForCodeString(uint32_t parent, int32_t childCode, uint32_t code,
                                       const char16_t *string);
uint32_t UiErrorAuthBoxCreate(uint32_t parent, int32_t childCode);

int32_t UiErrorBoxProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiErrorChoiceBoxProc(const FrameMsgHdr *hdr, void *param, void *extra);
int32_t UiErrorAuthBoxProc(const FrameMsgHdr *hdr, void *param, void *extra);

// The coded text a box was made with (tests).
const char16_t *UiErrorBoxGetText(uint32_t box);

// The skinned dialog class added to every box's message box, and the
// re-authentication dialog of the account windows, where they exist.
void UiErrorSetDialogClasses(FrameProc dialogSkin, FrameProc authDialog);

// The login server's message set (protocol 3) and the session that lives
// on one connection to it: the greeting after the key agreement, the
// session's establishment, the keep-alive, the one-time system survey, the
// chat-filter word list's update and the client id. Everything runs on the
// login client's context thread; no locks.
#pragma once

#include <cstdint>

#include "net/msg/msgcodec.h"
#include "yv/net/cli/gcsrv.h"

struct MsgConn;

// Messages the client sends.
enum : uint32_t {
  GC_AUTH_SEND_KEEPALIVE = 0,
  GC_AUTH_SEND_USER = 1,
  GC_AUTH_SEND_BUILD = 2,
  GC_AUTH_SEND_LOGOUT = 13,
  GC_AUTH_SEND_PLAYER_STATUS = 14,
  GC_AUTH_SEND_SURVEY = 15,
  GC_AUTH_SEND_TEXT = 17,
  GC_AUTH_SEND_LANGUAGE = 22,
  GC_AUTH_SEND_FILTER_CRC = 35,
  GC_AUTH_SEND_LOGIN = 56,
};

// Messages the login server sends that the session itself handles; the
// others go to the login client's authReceive hook (gcconn.h).
enum : uint32_t {
  GC_AUTH_RECV_SESSION = 1,
  GC_AUTH_RECV_LOGIN_REPLY = 17,
  GC_AUTH_RECV_FILTER_CHUNK = 23,
  GC_AUTH_RECV_STORE_ARRAYS = 31,
};

// Notifications the session posts (gcconn.h's GcPostNotify).
enum : uint32_t {
  GC_NOTIFY_SESSION = 10,        // u32 server status value
  GC_NOTIFY_LOGIN_LOST = 43,     // u32 logged in
  GC_NOTIFY_FILTER_UPDATED = 51,  // no data
};

enum : uint32_t {
  GC_CHAT_FILTER_FILE = 10,
  GC_CLIENT_ID_FILE = 2,
  GC_CLIENT_ID_STREAM = 1,
  GC_CLIENT_ID_BYTES = 16,
  GC_CHAT_FILTER_MAX_BYTES = 32768,
  GC_LANGUAGES = 11,
};

// Registers the message tables and opens the chat-filter word list.
void GcAuthRegister();
void GcAuthUnregister();
// The connection manager's handler of protocol 3.
uint32_t GcAuthHandler(uint32_t op, IoSocket *socket, uint32_t value, const void *data,
                       void **conn);

// 0 with the session's connection id when a session exists; otherwise
// *sessionId is 0 and the result is -1 while a connection is on its way to
// becoming the session, else the connection manager's error.
int32_t GcAuthGetStatus(uint32_t *sessionId);
// A session exists and a login reply arrived on it.
bool GcAuthIsLoggedIn();
// After a logout: the session stays, logged out.
void GcAuthClearLoggedIn();
// The session's value from the server (salts the credential digests); 0
// without a session.
uint32_t GcAuthGetSessionValue();
// Chooses the login servers as GcConnSelectAuthServers with the remembered
// one; a new choice drops the session.
bool GcAuthSelectServers(uint32_t index);
// Sends one message on the session's connection from its field values (the
// id, then the fields in order). False without a session.
bool GcAuthSend(const MsgFieldValue *msg, uint32_t count);
MsgConn *GcAuthGetConnection();

// The client id: made once per computer and kept in the data archive.
void GcAuthGetClientId(uint8_t id[GC_CLIENT_ID_BYTES]);
// The language index (0 to 10) the greeting sends.
void GcAuthSetLanguage(uint32_t index);
uint32_t GcAuthGetLanguage();
// The CRC-32 of the chat-filter word list as last sent or received.
uint32_t GcAuthGetFilterCrc();

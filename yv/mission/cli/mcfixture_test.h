// A fake of everything the mission client reaches: the game connection's
// transactions, the messages it sends, the UI broadcasts, timers, the
// preferences and the mission table. Each call is recorded in order.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/file.h"
#include "testing/files.h"
#include "yv/mission/cli/mcconn.h"
#include "yv/net/cli/gcapi.h"

// The host's functions are lambdas without captures, so they reach the running test's fake through
// s_fake. Tests set the answers in the plain fields before acting and read the recorded lists
// afterwards.
struct MissionFake {
  struct Play {
    uint32_t gameType, missionId, district;
    int32_t territory;
    std::u16string name;
    uint8_t joinKey[16];
    int32_t language;
  };
  struct Sent {
    uint32_t id;
    std::vector<uint32_t> fields;
  };
  struct Broadcast {
    uint32_t message;
    std::vector<uint8_t> payload;
  };

  // Cancels, log lines, timers and the effects below go to lists of their own and leave no entry
  // here. That is why a test can compare this list as a whole without naming them.
  std::vector<std::string> calls;  // every call, in order
  std::vector<Play> plays;
  std::vector<MissionCliRedirect> redirects;
  std::vector<uint32_t> cancels;
  std::vector<Sent> sent;
  // Holds the contents of the sendBytes messages. Their ids are also added to sent, with empty
  // fields, so SentWithId finds both kinds.
  std::vector<std::vector<uint8_t>> sentBytes;
  std::vector<Broadcast> broadcasts;
  std::vector<std::string> logs;
  // A preference that was not set reads as 0.
  std::map<uint32_t, uint32_t> prefs;
  std::map<uint32_t, uint32_t> missionTypes;  // mission id -> type
  std::map<uint32_t, uint32_t> missionFlags;  // mission id -> flags
  int32_t accountTerritory = 0;
  int32_t currentTerritory = 0;
  std::vector<uint32_t> mapFiles;             // map files of the mission table
  uint32_t guildWord = 0;
  // Written back through the result pointer of the load notice, so 0 plays a failed load and 1 a
  // good one.
  uint32_t mapLoadResult = 1;
  bool mapCreated = false;
  // The common return value of the three request functions; tests use 0 for success and a negative
  // number for failure.
  int32_t transactionResult = 0;
  // Ids start at 1 and are not reused, so a timer removed twice is noticed.
  uint32_t nextTimer = 1;
  std::vector<uint32_t> timers;  // running timer ids
  MissionCliLoadMapNotice lastLoad = {};
  std::u16string newCharacterName;
  uint8_t newCharacterValue[8] = {};
  std::u16string lastLoadPath;
  // The download module.
  struct Request {
    std::vector<uint32_t> files;
    uint32_t flags;
  };
  std::vector<Request> requests;
  std::vector<std::pair<void (*)(), uint32_t>> completions;  // registered callbacks
  uint32_t cancelAlls = 0;
  bool lowPriorityHeld = false;
  std::vector<uint32_t> baseFiles;                            // the composite module's
  std::map<uint32_t, std::vector<uint32_t>> compositeFiles;  // composite -> files
  // The key packs both numbers, so skill 12 with word 3 is 1203. This stays unique as long as the
  // word is below 100.
  std::map<uint32_t, uint32_t> skillEffects;                  // skill * 100 + word -> file
  std::map<uint32_t, std::vector<uint32_t>> values;          // broadcastValue, and the rest
  std::vector<std::string> effects;                          // calls into the map and agents
  bool pathMismatch = false;
  EventProc eventHandler = nullptr;

  // Set by SetUp before the host is installed and cleared at the very end of TearDown. A host call
  // outside that span would go through a null pointer.
  static inline MissionFake *s_fake;

  static void Call(const std::string &what) { s_fake->calls.push_back(what); }

  // Starts from an all-zero host, so a function not assigned below stays null.
  static MissionCliHost Host() {
    MissionCliHost h = {};
    h.requestPlayDefault = [] {
      Call("playDefault");
      return s_fake->transactionResult;
    };
    h.requestPlay = [](uint32_t gameType, uint32_t missionId, uint32_t district, int32_t territory,
                       const char16_t *name, const uint8_t *, const uint8_t joinKey[16],
                       int32_t language) {
      Call("play");
      // The name is copied into a string of its own. The join key needs the memcpy below because
      // an array parameter arrives as a pointer and cannot initialize the array member.
      Play p = {gameType, missionId, district, territory, name, {}, language};
      memcpy(p.joinKey, joinKey, 16);
      s_fake->plays.push_back(p);
      return s_fake->transactionResult;
    };
    h.requestRedirect = [](const MissionCliRedirect &r) {
      Call("redirect");
      s_fake->redirects.push_back(r);
      return s_fake->transactionResult;
    };
    h.cancel = [](uint32_t code) { s_fake->cancels.push_back(code); };
    h.poll = [] { return 0; };
    h.setTerritory = [](int32_t territory) { Call("territory " + std::to_string(territory)); };
    h.getInstallationGuid = [](uint8_t guid[16]) {
      // Bytes 0xc0 to 0xcf, each different, so a test can tell from a single byte that the order
      // was kept: byte 3 is 0xc3.
      for (uint32_t i = 0; i < 16; ++i)
        guid[i] = (uint8_t)(0xc0 + i);
    };
    h.send = [](uint32_t id, const uint32_t *fields, uint32_t count) {
      Call("send " + std::to_string(id));
      // Copied at once, because the caller's fields may be a local array that ends with the call.
      s_fake->sent.push_back({id, std::vector<uint32_t>(fields, fields + count)});
    };
    h.sendBytes = [](uint32_t id, const void *bytes, uint32_t count) {
      Call("send " + std::to_string(id));
      const uint8_t *p = (const uint8_t *)bytes;
      s_fake->sentBytes.push_back(std::vector<uint8_t>(p, p + count));
      // The empty entry keeps the order of messages complete in sent.
      s_fake->sent.push_back({id, {}});
    };
    h.broadcast = [](uint32_t message, const void *payload) {
      // The broadcast interface carries no size, so the fake has to know it per message. For
      // others the stored payload stays empty, which also covers a null payload. A test that wants
      // to read another message with LastBroadcast needs its size added here.
      size_t bytes = 0;
      if (message == UI_MSG_MISSION_REDIRECT)
        bytes = sizeof(MissionCliRedirectNotice);
      else if (message == UI_MSG_MISSION_CONNECT_RESULT)
        bytes = sizeof(MissionCliConnectResult);
      else if (message == UI_MSG_MISSION_DISCONNECTED)
        bytes = 4;
      // The load notice is the one broadcast that expects an answer. The path is copied into a
      // string since the notice holds a pointer, and the result is written where the client reads
      // it after the call.
      if (message == UI_MSG_MISSION_LOAD_MAP) {
        s_fake->lastLoad = *(const MissionCliLoadMapNotice *)payload;
        s_fake->lastLoadPath = s_fake->lastLoad.path;
        *s_fake->lastLoad.result = s_fake->mapLoadResult;
      }
      const uint8_t *p = (const uint8_t *)payload;
      s_fake->broadcasts.push_back({message, std::vector<uint8_t>(p, p + bytes)});
      char name[32];
      // Eight hex digits with leading zeros, the form that the expected call lists use, such as ui
      // 1000010e.
      snprintf(name, sizeof(name), "ui %08x", message);
      Call(name);
    };
    h.prefGetValue = [](uint32_t pref) { return s_fake->prefs[pref]; };
    h.mapIsCreated = [] { return s_fake->mapCreated; };
    h.setNextMap = [](uint32_t missionId) { Call("nextMap " + std::to_string(missionId)); };
    h.missionWord = [](uint32_t missionId, uint32_t word) {
      // Catches a client that looks up the none value MISSIONS in place of checking for it first.
      EXPECT_LT(missionId, (uint32_t)MISSIONS);
      // The word picks the table: types, flags, or none. Any other word reads as 0, and so does a
      // mission without an entry.
      const std::map<uint32_t, uint32_t> *column = word == MISSION_WORD_TYPE ? &s_fake->missionTypes
                                                   : word == MISSION_WORD_FLAGS ? &s_fake->missionFlags
                                                                                : nullptr;
      if (!column)
        return 0u;
      auto it = column->find(missionId);
      return it == column->end() ? 0u : it->second;
    };
    h.isMissionMapFile = [](uint32_t fileId) {
      for (uint32_t id : s_fake->mapFiles)
        if (id == fileId)
          return true;
      return false;
    };
    h.guildRedirectWord = [] { return s_fake->guildWord; };
    h.guildClear = [] { Call("guildClear"); };
    h.guildClearMembership = [] { Call("guildClearMembership"); };
    h.accountMapConnected = [] { Call("accountMapConnected"); };
    h.resetClient = [](MissionCliResetStep step) { Call("reset " + std::to_string(step)); };
    h.timerAdd = [](uint32_t ms) {
      // One interval is in use, so a timer started with another one fails the test here.
      EXPECT_EQ(ms, (uint32_t)MISSION_RECONNECT_TICK_MS);
      s_fake->timers.push_back(s_fake->nextTimer);
      return s_fake->nextTimer++;
    };
    h.timerRemove = [](uint32_t id) {
      auto &t = s_fake->timers;
      for (size_t i = 0; i < t.size(); ++i)
        if (t[i] == id) {
          t.erase(t.begin() + i);
          return;
        }
      // Reached when the id was not in the list, which means a double removal or an id that was
      // not handed out.
      ADD_FAILURE() << "removed a timer that does not run";
    };
    h.log = [](uint32_t, const char *text) { s_fake->logs.push_back(text); };
    h.accountTerritory = [] { return s_fake->accountTerritory; };
    h.currentTerritory = [] { return s_fake->currentTerritory; };
    h.sendNewCharacter = [](const char16_t *name, const uint8_t value[8]) {
      Call("newCharacter");
      s_fake->newCharacterName = name;
      memcpy(s_fake->newCharacterValue, value, 8);
    };
    h.dnRequestFiles = [](uint32_t count, const uint32_t *ids, uint32_t flags) {
      Call("request " + std::to_string(flags));
      // The ids are copied, so the caller's array may go away after the call.
      s_fake->requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
      return 1u;
    };
    h.dnAddCompletion = [](void (*proc)(), uint32_t list) {
      Call("completion " + std::to_string(list));
      s_fake->completions.push_back({proc, list});
    };
    h.dnRemoveCompletion = [](void (*proc)()) {
      Call("removeCompletion");
      auto &c = s_fake->completions;
      // Runs backwards so that erasing an entry does not shift those still to be looked at. All
      // registrations of the callback go, whichever list they were made for.
      for (size_t i = c.size(); i--;)
        if (c[i].first == proc)
          c.erase(c.begin() + (long)i);
    };
    h.dnCancelAll = [] {
      Call("cancelAll");
      ++s_fake->cancelAlls;
    };
    h.dnIsLowPriorityHeld = [] { return s_fake->lowPriorityHeld; };
    h.compositeBaseFiles = [](TArray<uint32_t> *files) {
      // Appends to the caller's array and leaves its earlier contents alone.
      for (uint32_t id : s_fake->baseFiles)
        files->Add(id);
    };
    h.compositeFiles = [](uint32_t composite, TArray<uint32_t> *files) {
      for (uint32_t id : s_fake->compositeFiles[composite])
        files->Add(id);
    };
    h.skillWord = [](uint32_t skill, uint32_t word) {
      EXPECT_LT(skill, (uint32_t)MISSION_SKILLS);
      auto it = s_fake->skillEffects.find(skill * 100 + word);
      return it == s_fake->skillEffects.end() ? 0u : it->second;
    };
    h.broadcastValue = [](uint32_t message, uint32_t value) {
      s_fake->values[message].push_back(value);
    };
    h.mapPathMismatch = [] { return s_fake->pathMismatch; };
    h.agentSetPathMismatch = [] { s_fake->effects.push_back("pathMismatch"); };
    h.mapFadeEnvironment = [](uint32_t from, uint32_t to, float seconds) {
      s_fake->effects.push_back("fade " + std::to_string(from) + " " + std::to_string(to) + " " +
                                std::to_string(seconds));
    };
    h.musicSelect = [](uint32_t index) {
      s_fake->effects.push_back("music " + std::to_string(index));
    };
    h.mapFireworks = [](const char16_t *const paths[6], uint32_t value) {
      std::string line = "fireworks " + std::to_string(value);
      // The six paths are turned back into file ids, so that a test can compare one readable line.
      for (int i = 0; i < 6; ++i)
        line += " " + std::to_string(ExtractArchiveFileId(paths[i], nullptr));
      s_fake->effects.push_back(line);
    };
    h.itemEnableFileRequests = [] { s_fake->effects.push_back("itemFiles"); };
    h.setServerFloat = [](float value) {
      s_fake->effects.push_back("float " + std::to_string(value));
    };
    h.prefSetString = [](uint32_t pref, const char16_t *text) {
      // Each character is narrowed to a byte, which keeps plain ASCII text intact.
      std::u16string t(text);
      s_fake->effects.push_back("pref " + std::to_string(pref) + " " + std::string(t.begin(), t.end()));
    };
    h.eventRegister = [](EventProc handler) {
      // A second registration without an unregister in between fails here, so the client has to
      // remember that it registered.
      EXPECT_FALSE(s_fake->eventHandler);
      s_fake->eventHandler = handler;
    };
    h.eventUnregister = [](EventProc handler) {
      EXPECT_EQ(s_fake->eventHandler, handler);
      s_fake->eventHandler = nullptr;
    };
    return h;
  }

  // Posts a notice of network event 35 as the login client does, when the
  // handler is registered.
  bool Post(uint32_t kind, const void *data, uint32_t bytes) {
    // False tells Notice that there is no handler yet, and the notice is then given to the client
    // directly.
    if (!eventHandler)
      return false;
    // Head and data lie back to back in one block, and the head repeats the byte count so that the
    // receiver can check it against the block's size.
    std::vector<uint8_t> payload(sizeof(EventNetworkHead) + bytes);
    EventNetworkHead head = {kind, 0, bytes};
    memcpy(payload.data(), &head, sizeof(head));
    // An empty notice may come with a null pointer, which must not reach memcpy.
    if (bytes)
      memcpy(payload.data() + sizeof(head), data, bytes);
    uint32_t stop = 0;
    EventRecord record = {EVENT_MODE_LIVE, EVENT_NETWORK, (uint32_t)payload.size(), &stop, nullptr};
    eventHandler(&record, payload.data());
    return true;
  }

  // Runs the registered completion callbacks, as the download module does
  // when its downloads are done.
  void CompleteDownloads() {
    // The callbacks run from a copy, with the list already emptied. A callback may therefore
    // register again, and the new entry waits for the next call in place of being run or lost now.
    auto callbacks = completions;
    completions.clear();
    for (auto &c : callbacks)
      c.first();
  }

  std::vector<const Sent *> SentWithId(uint32_t id) const {
    std::vector<const Sent *> out;
    for (const Sent &s : sent)
      if (s.id == id)
        out.push_back(&s);
    // The pointers lead into sent and are valid until the next message is recorded.
    return out;
  }
  size_t BroadcastCount(uint32_t message) const {
    size_t n = 0;
    for (const Broadcast &b : broadcasts)
      n += b.message == message;
    return n;
  }
  template <class T>
  T LastBroadcast(uint32_t message) const {
    // Searches from the end, so the newest broadcast of that message wins.
    for (size_t i = broadcasts.size(); i--;)
      if (broadcasts[i].message == message) {
        T out;
        // A mismatch means that the broadcast function above does not know this message's size. T
        // is copied as raw bytes, so it has to be a plain struct.
        EXPECT_EQ(broadcasts[i].payload.size(), sizeof(T));
        memcpy(&out, broadcasts[i].payload.data(), sizeof(T));
        return out;
      }
    // The test is marked as failed, but it goes on with a zeroed value because this function has
    // to return something.
    ADD_FAILURE() << "no broadcast " << message;
    return T{};
  }
};

// A mission context with the fake host and a scratch archive as the
// default archive.
class MissionTest : public testing::Test {
protected:
  MissionFake m_fake;
  // A member and not a local of SetUp, since the client is given its address and uses it
  // throughout the test.
  MissionCliHost m_host;
  MissionCliContext *m_context = nullptr;
  ScratchFolder m_folder;
  HArchive m_archive = nullptr;

  void SetUp() override {
    // First of all, because any host call made while the context is being created already needs
    // the fake.
    MissionFake::s_fake = &m_fake;
    m_host = MissionFake::Host();
    MissionCliSetHost(&m_host);
    m_context = MissionCliContextCreate();
    MissionCliSetContext(m_context);
    uint32_t error = 0;
    m_archive = ArchiveOpen(m_folder.Path("Yv.dat").c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                            &error, nullptr);
    ASSERT_TRUE(m_archive) << error;
    // The client's files, such as the reconnect record, are opened in the default archive. A
    // scratch archive per test keeps one test's files out of the next.
    FileSetDefaultArchive(m_archive);
  }
  void TearDown() override {
    MissionCliContextDestroy(m_context);
    MissionCliSetContext(nullptr);
    if (m_archive)
      HandleClose(m_archive);
    // Last, so that host calls made while the context is destroyed still find the fake.
    MissionFake::s_fake = nullptr;
  }

  // Notices of network event 35 as the login client posts them: the play
  // answer is its game server request block, the map connection its connect
  // block.
  static void ConnectAnswer(uint32_t result, uint32_t missionId, uint32_t value = 0) {
    // Builds a full block with recognizable values: 0xa0a0a0a0 and 0xd0d0d0d0 in the two single
    // words and 1 to 6 in the address. The value argument lands in the territory field.
    uint8_t d[GC_GAME_SERVER_BYTES] = {};
    BytePutLe32(d, result);
    BytePutLe32(d + GC_GAME_SERVER_TYPE, 0xa0a0a0a0);
    BytePutLe32(d + GC_GAME_SERVER_MISSION, missionId);
    BytePutLe32(d + GC_GAME_SERVER_TERRITORY, value);
    for (uint32_t i = 0; i < 6; ++i)
      BytePutLe32(d + GC_GAME_SERVER_ADDRESS + 4 * i, i + 1);
    BytePutLe32(d + GC_GAME_SERVER_VALUE, 0xd0d0d0d0);
    Notice(MISSION_NOTICE_CONNECT_ANSWER, d, sizeof(d));
  }
  // Through the registered handler, as the event system delivers it, or
  // straight to the client before the game frame registered it.
  static void Notice(uint32_t kind, const void *data, uint32_t bytes) {
    if (!MissionFake::s_fake->Post(kind, data, bytes))
      MissionCliOnGameConnEvent(kind, data, bytes);
  }
  static void MapConnected(uint32_t result) {
    // Twelve little-endian words: the result, then 10 to 20. The address here starts with 12,
    // unlike the 1 of the play answer, so tests can see which of the two was used.
    uint8_t d[MISSION_NOTICE_CONNECTED_BYTES] = {};
    BytePutLe32(d, result);
    for (uint32_t i = 0; i < 11; ++i)
      BytePutLe32(d + 4 + 4 * i, 10 + i);  // a, b, the address (12 to 17), c, d, e
    Notice(MISSION_NOTICE_MAP_CONNECTED, d, sizeof(d));
  }
  static void Disconnected(uint32_t reason) {
    uint8_t d[4];
    BytePutLe32(d, reason);
    Notice(MISSION_NOTICE_DISCONNECTED, d, 4);
  }
  static void WriteFile(uint32_t id, const char *text) {
    HFile file = FileOpenId(id, FILE_OPEN_WRITE, nullptr);
    // In a helper a failed ASSERT leaves the helper alone, so the calling test goes on without the
    // file.
    ASSERT_TRUE(file);
    FileWrite(file, text, (uint32_t)strlen(text));
    HandleClose(file);
  }
};

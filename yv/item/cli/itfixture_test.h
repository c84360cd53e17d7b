// The item client under test: a property context of its own (the item
// context in slot 16 and the agent clock in slot 2), fake services that
// record every broadcast, send, download and view call in order, and
// records of the server's messages laid out as the game channel's decoder
// lays them (every integer in 32 bits, strings in their full room).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/time.h"
#include "engine/agent/agent_internal.h"
#include "engine/text/text.h"
#include "yv/const/const.h"
#include "yv/item/cli/itcli.h"

struct ItemFake {
  struct Broadcast {
    uint32_t message;
    std::vector<uint32_t> words;
  };
  struct Request {
    std::vector<uint32_t> files;
    uint32_t flags;
  };
  std::vector<Broadcast> broadcasts;
  std::vector<std::vector<uint8_t>> sent;
  std::vector<std::string> logs;
  std::vector<Request> requests;
  std::vector<void (*)()> callbacks;  // waiting for the downloads
  std::vector<std::string> views;     // agent-view and composite calls
  std::vector<uint32_t> compositeFiles;

  static inline ItemFake *s_fake;

  static ItemCliServices Services() {
    ItemCliServices s = {};
    s.broadcast = [](uint32_t message, const uint32_t *words, uint32_t count) {
      s_fake->broadcasts.push_back({message, std::vector<uint32_t>(words, words + count)});
    };
    s.send = [](const void *record, uint32_t bytes) {
      const uint8_t *p = (const uint8_t *)record;
      s_fake->sent.push_back(std::vector<uint8_t>(p, p + bytes));
    };
    s.log = [](uint32_t, const char *text) { s_fake->logs.push_back(text); };
    s.dnRequestFiles = [](uint32_t count, const uint32_t *ids, uint32_t flags) {
      s_fake->requests.push_back({std::vector<uint32_t>(ids, ids + count), flags});
      return 1u;
    };
    s.dnCallWhenDone = [](void (*proc)()) { s_fake->callbacks.push_back(proc); };
    s.dnRemoveCallback = [](void (*proc)()) {
      auto &c = s_fake->callbacks;
      for (size_t i = c.size(); i--;)
        if (c[i] == proc)
          c.erase(c.begin() + (long)i);
    };
    s.compositeGetFiles = [](uint32_t count, const uint32_t *ids, TArray<uint32_t> *files) {
      for (uint32_t i = 0; i < count; ++i)
        s_fake->views.push_back("compositeFiles " + std::to_string(ids[i]));
      for (uint32_t id : s_fake->compositeFiles)
        files->Add(id);
    };
    s.compositeOnItemChanged = [](uint32_t item) { View("composite", item); };
    s.avRefreshItemView = [](uint32_t agent) { View("refresh", agent); };
    s.avCreateItemView = [](uint32_t agent, uint32_t item) { View("create", agent, item); };
    s.avRemoveItemView = [](uint32_t agent) { View("remove", agent); };
    s.avSetGadgetState = [](uint32_t agent, uint32_t state) { View("state", agent, state); };
    s.avAttachItemView = [](uint32_t agent, uint32_t other) { View("attach", agent, other); };
    s.avApplyItemValue = [](uint32_t value, uint32_t agent) { View("value", value, agent); };
    return s;
  }
  static void View(const char *what, uint32_t a, int64_t b = -1) {
    std::string line = std::string(what) + " " + std::to_string(a);
    if (b >= 0)
      line += " " + std::to_string(b);
    s_fake->views.push_back(line);
  }

  // The broadcast messages in order, and those of one message.
  std::vector<uint32_t> Messages() const {
    std::vector<uint32_t> out;
    for (const Broadcast &b : broadcasts)
      out.push_back(b.message);
    return out;
  }
  std::vector<std::vector<uint32_t>> Payloads(uint32_t message) const {
    std::vector<std::vector<uint32_t>> out;
    for (const Broadcast &b : broadcasts)
      if (b.message == message)
        out.push_back(b.words);
    return out;
  }
  void Clear() {
    broadcasts.clear();
    sent.clear();
    logs.clear();
    requests.clear();
    views.clear();
  }
  // Runs the waiting callbacks as the downloader does when it is done.
  void CompleteDownloads() {
    auto waiting = callbacks;
    callbacks.clear();
    for (auto proc : waiting)
      proc();
  }
};

// A server record: integers in 32 bits, strings in their room of UTF-16
// units, groups and runs as their count followed by their items.
struct ItemRecord {
  std::vector<uint8_t> bytes;
  explicit ItemRecord(uint32_t id) { U32(id); }
  ItemRecord &U32(uint32_t v) {
    uint8_t b[4];
    BytePutLe32(b, v);
    bytes.insert(bytes.end(), b, b + 4);
    return *this;
  }
  ItemRecord &Str(const std::u16string &text, uint32_t room) {
    for (uint32_t i = 0; i < room; ++i) {
      char16_t ch = i < text.size() ? text[i] : 0;
      bytes.push_back((uint8_t)ch);
      bytes.push_back((uint8_t)(ch >> 8));
    }
    return *this;
  }
  ItemRecord &Words(const std::vector<uint32_t> &words) {
    U32((uint32_t)words.size());
    for (uint32_t w : words)
      U32(w);
    return *this;
  }
  // A run of 32-bit elements with room for `room`.
  ItemRecord &Run(const std::vector<uint32_t> &words, uint32_t room) {
    U32((uint32_t)words.size());
    for (uint32_t i = 0; i < room; ++i)
      U32(i < words.size() ? words[i] : 0);
    return *this;
  }
};

class ItemTest : public testing::Test {
protected:
  void SetUp() override {
    ItemFake::s_fake = &m_fake;
    ItemCliServices s = ItemFake::Services();
    m_previous = ItemCliSetServices(&s);
    m_prop = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_prop);
    // Market entries are stamped with the context's calendar clock.
    TimeContextStart(TimeSecondsToFileTime(NOW_SECONDS), 0);
    TextEncodeIdInto(&m_base, 900);
  }
  void TearDown() override {
    PropContextSet(nullptr);
    PropContextDestroy(m_prop);
    ItemCliSetServices(&m_previous);
    ItemFake::s_fake = nullptr;
  }

  // Runs a record through its handler; the handler's result.
  static uint32_t Feed(const ItemRecord &record) {
    uint32_t id = ByteGetLe32(record.bytes.data());
    ItemCliRecvProc proc = ItemCliGetRecvProc(id);
    EXPECT_TRUE(proc) << id;
    if (!proc)
      return 0;
    std::vector<uint8_t> bytes = record.bytes;
    uint32_t full = ItemCliRecvRecordBytes(id);
    EXPECT_LE(bytes.size(), full) << id;
    bytes.resize(full);
    return proc(bytes.data(), nullptr);
  }
  static ItemRecord General(uint32_t id, uint32_t itemId, uint32_t type, uint32_t flags = 0,
                            uint32_t value = 0, uint32_t fileId = 0x1000) {
    ItemRecord r(id);
    r.U32(itemId).U32(fileId).U32(type).U32(0).U32(0).U32(0).U32(0).U32(flags).U32(value);
    return r;
  }
  // Message 357 (or 358) with a code and a base name.
  ItemRecord Full(uint32_t itemId, uint32_t type, const std::vector<uint32_t> &code = {},
                  uint32_t quantity = 1, uint32_t flags = 0, uint32_t value = 0,
                  uint32_t id = 357) {
    ItemRecord r = General(id, itemId, type, flags, value);
    r.U32(77).U32(quantity).Str(m_base.Ptr(), 64).Words(code);
    return r;
  }
  // A player inventory 1 with a carried bag (id 10 + slot) of `size` slots in
  // each given carried slot.
  static void PlayerWithBags(std::initializer_list<uint32_t> slots, uint32_t size = 20) {
    ASSERT_EQ(Feed(ItemRecord(327).U32(1).U32(0)), 1u);
    for (uint32_t slot : slots)
      ASSERT_EQ(Feed(ItemRecord(322).U32(1).U32(ITEM_BAG_CARRIED).U32(slot).U32(10 + slot)
                         .U32(size).U32(0)),
                1u);
  }
  static void Place(uint32_t itemId, uint32_t bagId, uint32_t position) {
    ASSERT_EQ(Feed(ItemRecord(321).U32(1).U32(itemId).U32(bagId).U32(position)), 1u);
  }
  static uint32_t Word(uint32_t mod, uint32_t arg, uint32_t byteValue = 0) {
    return (mod << 20) | (arg << 8) | byteValue;
  }

  static constexpr uint32_t NOW_SECONDS = 800000000;
  ItemFake m_fake;
  ItemCliServices m_previous;
  PropContext *m_prop = nullptr;
  TextWordArray m_base;  // a coded base name: text 900
};

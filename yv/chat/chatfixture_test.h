// The chat module under test: its neighbours recorded or answered by the
// test (UI messages, event handlers, preferences, sounds, the party and the
// trade partner, the user data folder in a scratch folder, decodes through
// a fake string table), the comm client's shown texts recorded, the clocks
// driven by hand, and login-client notices built field by field.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/prop.h"
#include "base/rtl/str.h"
#include "base/rtl/time.h"
#include "engine/text/text.h"
#include "testing/files.h"
#include "testing/time/fakeclock.h"
#include "testing/ui/uitext.h"
#include "yv/chat/chat.h"
#include "yv/chat/chatfilter.h"
#include "yv/comm/commcli.h"
#include "yv/friend/friend.h"
#include "yv/friend/gcnotice_test.h"

struct ChatFake {
  std::vector<std::pair<uint32_t, std::vector<uint32_t>>> heard;  // message, first words
  std::vector<std::u16string> nameSets;  // each 0x1000007d's set, units joined
  std::vector<EventProc> registered;
  std::map<uint32_t, uint32_t> flags;
  std::vector<std::pair<uint32_t, uint32_t>> sounds;
  std::set<std::u16string> party;  // on the map and in the own party
  std::u16string tradePartner;
  std::vector<std::u16string> partyRaw;  // raw names of flagged party members
  std::u16string folder;
  uint32_t logins = 0;
  std::vector<std::pair<uint32_t, std::u16string>> shown;  // comm type, coded text
  const char16_t *ownName = nullptr;
  std::vector<std::pair<std::u16string, uint32_t>> guild;  // name, online
  UiStringTable *strings = nullptr;
};
inline ChatFake *s_chat;

inline const ChatServices CHAT_FAKE = {
    [](uint32_t message, const void *payload) {
      std::vector<uint32_t> words;
      if (message == UI_MSG_CHAT_NAME_SET) {
        const TArray<char16_t> *set = *(const TArray<char16_t> *const *)payload;
        s_chat->nameSets.push_back(std::u16string(set->Ptr(), set->Count()));
      } else if (payload) {
        words.assign((const uint32_t *)payload, (const uint32_t *)payload + 3);
      }
      s_chat->heard.push_back({message, words});
    },
    [](EventProc handler) { s_chat->registered.push_back(handler); },
    [](EventProc handler) {
      auto &r = s_chat->registered;
      for (size_t i = 0; i < r.size(); ++i)
        if (r[i] == handler)
          r.erase(r.begin() + (ptrdiff_t)i);
    },
    [](uint32_t pref) { return s_chat->flags[pref]; },
    [] { return 1u; },
    [](uint32_t fileId, uint32_t flags) {
      s_chat->sounds.push_back({fileId, flags});
    },
    [](const char16_t *name) { return s_chat->party.count(name) > 0; },
    [](const char16_t *name) { return s_chat->tradePartner == name; },
    [](void (*add)(const char16_t *)) {
      for (const std::u16string &raw : s_chat->partyRaw)
        add(raw.c_str());
    },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_chat->folder.c_str(), chars); },
    [](const char16_t *coded, TextResultFunc result, uint32_t param) {
      s_chat->strings->Decode(coded, result, param);
    },
    [] { ++s_chat->logins; },
};

inline const ChatGuildProcs CHAT_GUILD_FAKE = {
    [] { return s_chat->ownName; },
    [](uint32_t *cursor, uint32_t *online) -> const char16_t * {
      if (*cursor >= s_chat->guild.size())
        return nullptr;
      const auto &member = s_chat->guild[(*cursor)++];
      *online = member.second;
      return member.first.c_str();
    },
};

inline const CommCliServices CHAT_COMM_FAKE = {
    [](const MsgFieldValue *, uint32_t) {},
    [](const char16_t *) {},
    [](uint32_t, const void *payload) {
      const CommCliCodedText *text = (const CommCliCodedText *)payload;
      s_chat->shown.push_back({text->commType, text->text});
    },
    [](uint32_t) { return (const char16_t *)nullptr; },
};

inline const FriendServices CHAT_FRIEND_FAKE = {
    [](uint32_t, const void *) {},
    [](EventProc) {},
    [](EventProc) {},
};

// The built-in rules suppress any text with "bad" in it.
inline const ChatFilterServices CHAT_FILTER_FAKE = {
    [] { return 0u; },
    [](char16_t *dst, uint32_t chars) { StrCopy(dst, s_chat->folder.c_str(), chars); },
    [](const char16_t *, uint64_t *) { return false; },
    [] { return false; },
    [](char16_t *text, uint32_t) {
      if (std::u16string(text).find(u"bad") != std::u16string::npos)
        text[0] = 0;
    },
};

using ChatData = GcNoticeData;

inline void ChatNotice(EventProc handler, uint32_t code, const ChatData &data) {
  GcNoticeDeliver(handler, code, data);
}

// A whisper notice: {word, sender (20 units), message}.
inline ChatData ChatWhisper(const std::u16string &sender, const std::u16string &message) {
  return ChatData().Word(0).Text(sender, 20).Text(message);
}

class ChatTest : public testing::Test {
protected:
  void SetUp() override {
    m_context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
    PropContextSet(m_context);
    s_chat = &m_fake;
    m_fake.folder = m_scratch.Path("user");
    m_fake.strings = &m_strings;
    m_strings.Set(0, 2, u"\n");
    m_strings.Set(0, 100, u"%str1%");
    FakeClockScope::tickMs = 1000;
    FakeClockScope::fileTime = 132000000000000000ull;
    TimeContextStart(FakeClockScope::fileTime, FakeClockScope::tickMs);
    ChatSetServices(&CHAT_FAKE);
    ChatEditSetGuildProcs(&CHAT_GUILD_FAKE);
    CommCliSetServices(&CHAT_COMM_FAKE);
    ChatFilterSetServices(&CHAT_FILTER_FAKE);
    FriendSetServices(&CHAT_FRIEND_FAKE);
    FriendClear();
    ChatEditDisable();
    ChatClear();
    ChatStart();
    m_fake.heard.clear();
    m_fake.nameSets.clear();
  }
  void TearDown() override {
    ChatClear();
    ChatEditDisable();
    FriendClear();
    FriendSetServices(nullptr);
    ChatFilterForget();
    ChatFilterSetServices(nullptr);
    CommCliSetServices(nullptr);
    ChatEditSetGuildProcs(nullptr);
    ChatSetServices(nullptr);
    s_chat = nullptr;
    PropContextSet(nullptr);
    PropContextDestroy(m_context);
  }
  // Both clocks: the context's when the program runs on it, else the
  // system's.
  static void Advance(uint32_t ms) {
    FakeClockScope::Advance(ms);
    TimeContextAdvance(ms);
  }
  // A line as the chat windows get it: text id 100 around a literal.
  static std::u16string Line(const std::u16string &text) {
    return TextEncodeIdArgs(100, TEXT_PARAM_LITERAL_FIRST, text.c_str(), 0);
  }
  std::vector<std::u16string> ShownOn(uint32_t commType) const {
    std::vector<std::u16string> out;
    for (const auto &s : m_fake.shown)
      if (s.first == commType)
        out.push_back(s.second);
    return out;
  }

  PropContext *m_context = nullptr;
  FakeClockScope m_clock;
  ScratchFolder m_scratch;
  UiStringTable m_strings;
  ChatFake m_fake;
};

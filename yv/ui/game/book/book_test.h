// The book tests share this: the UI kit's rig with a small item world in
// place of the item client (books, page masks, page texts, page items in
// the bags) and a record of the requests and sounds the books send.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/text/text.h"
#include "yv/ui/controls/uictl_test.h"
#include "yv/ui/game/book/book.h"

// Books of the tests, by row: 0 a flip book of 4 pages whose pages are
// items 500 + n of definitions 900 + n, 1 a flip book of 18 pages, 2 a flip
// book of 9 with a title and a picture, 3 a letter, 4 a row of no type.
struct BookTestWorld {
  ItemPageDef pages[4 + 18 + 9 + 1];
  ItemBookDef books[5];
  std::map<uint32_t, uint32_t> itemBook;  // item -> book row
  std::map<uint32_t, uint32_t> mask;      // item -> page mask
  std::map<uint32_t, uint32_t> itemDef;   // item -> definition
  std::vector<std::string> calls;
  std::vector<uint32_t> sounds;
  std::map<uint32_t, uint32_t> prefs;

  BookTestWorld() {
    uint32_t next = 0;
    const struct {
      int32_t type;
      uint32_t pages, flags, title, picture;
      bool items;
    } ROWS[5] = {{BOOK_TYPE_FLIP, 4, ITEM_BOOK_FLAG_ACTION, BOOK_TEXT_NONE, 0, true},
                 {BOOK_TYPE_FLIP, 18, 0, BOOK_TEXT_NONE, 0, false},
                 {BOOK_TYPE_FLIP, 9, 0, 71980, 345001, false},
                 {BOOK_TYPE_LETTER, 1, 0, BOOK_TEXT_NONE, 0, false},
                 {(int32_t)BOOK_TYPES, 0, 0, BOOK_TEXT_NONE, 0, false}};
    for (uint32_t b = 0; b < 5; ++b) {
      books[b] = {(int32_t)b, ROWS[b].type, ROWS[b].flags, ROWS[b].title, ROWS[b].picture,
                  &pages[next], nullptr};
      for (uint32_t p = 0; p < ROWS[b].pages; ++p)
        pages[next++] = {ROWS[b].items ? (int32_t)(901 + p) : -1, p, ITEM_PAGE_FLAG_REMOVABLE, 0};
      books[b].pageTerm = &pages[next];
    }
    // Book items 1 .. 5 hold the rows; 9 is no book.
    for (uint32_t b = 0; b < 5; ++b)
      itemBook[1 + b] = b;
  }
  // Gives the player page item 500 + n of book 0.
  void Carry(uint32_t page) { itemDef[500 + page] = 900 + page; }

  static inline BookTestWorld *s_world;
  static BookTestWorld &W() { return *s_world; }
  static std::string Call(const char *name, std::initializer_list<int64_t> args) {
    std::string s = std::string(name) + "(";
    bool first = true;
    for (int64_t a : args) {
      s += (first ? "" : ", ") + std::to_string(a);
      first = false;
    }
    return s + ")";
  }
  static const BookServices SERVICES;
};

inline const BookServices BookTestWorld::SERVICES = {
    [](uint32_t book) -> const ItemBookDef * { return book < 5 ? &W().books[book] : nullptr; },
    [](uint32_t item) -> uint32_t {
      auto it = W().itemBook.find(item);
      return it == W().itemBook.end() ? (uint32_t)BOOK_DEFS : it->second;
    },
    [](uint32_t item) -> uint32_t { return W().mask.count(item) ? W().mask[item] : 0; },
    [](uint32_t, uint32_t page, const char16_t *texts[4]) {
      static std::u16string titles[BOOK_MAX_PAGES], bodies[BOOK_MAX_PAGES];
      if (page >= BOOK_MAX_PAGES)
        return false;
      const std::u16string n = std::u16string(1, (char16_t)(u'1' + page % 9));
      titles[page] = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, (u"Chapter " + n).c_str(), 0u);
      bodies[page] = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST,
                                      (u"The road went on from page " + n + u".").c_str(), 0u);
      texts[0] = titles[page].c_str();
      texts[1] = nullptr;
      texts[2] = bodies[page].c_str();
      texts[3] = nullptr;
      return true;
    },
    [](uint32_t item, uint32_t *definition) {
      auto it = W().itemDef.find(item);
      if (it == W().itemDef.end())
        return false;
      *definition = it->second;
      return true;
    },
    [](uint32_t definition, uint32_t) -> uint32_t {
      for (const auto &[item, def] : W().itemDef)
        if (def == definition)
          return item;
      return 0;
    },
    [](uint32_t, uint32_t, uint32_t) -> const char16_t * {
      static const std::u16string name =
          TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Traveller's Journal", 0u);
      return name.c_str();
    },
    [](uint32_t item) { W().calls.push_back(Call("action", {item})); },
    [](uint32_t book, uint32_t pageItem, uint32_t page) {
      W().calls.push_back(Call("insert", {book, pageItem, page}));
    },
    [](uint32_t book, uint32_t page, int32_t bag, uint32_t position) {
      W().calls.push_back(Call("remove", {book, page, bag, (int32_t)position}));
    },
    [](uint32_t fileId) { W().sounds.push_back(fileId); },
    [](uint32_t voice) { W().calls.push_back(Call("lipSync", {voice})); },
    [] { return 0u; },
    [](uint32_t) -> HGrTexture { return nullptr; },
    [](uint32_t pref) -> uint32_t { return W().prefs.count(pref) ? W().prefs[pref] : 0; },
};

class BookTest : public UiCtlTest {
protected:
  void SetUp() override {
    UiCtlTest::SetUp();
    RestartWithEventProps();
    BookTestWorld::s_world = &m_world;
    m_old = BookSetServices(&BookTestWorld::SERVICES);
    m_reader = FrameCreate(m_parent, 0x20, 10, BookWndProc, nullptr, nullptr);
    FrameSetRect(m_reader, {0, 0}, {512, 450});
  }
  void TearDown() override {
    if (FrameIsValid(m_reader))
      FrameDestroy(m_reader);
    BookSetServices(m_old);
    BookTestWorld::s_world = nullptr;
    UiCtlTest::TearDown();
  }
  // The UI message 0x100000f2 as the game view passes it on.
  void Open(uint32_t item, uint32_t voice = 0) {
    uint32_t words[2] = {item, voice};
    FrameSendMessage(m_reader, BOOK_MSG_OPEN, words, nullptr);
  }
  void Ui(uint32_t msg, std::initializer_list<uint32_t> words) {
    std::vector<uint32_t> w(words);
    FrameSendMessage(m_reader, msg, w.data(), nullptr);
  }
  uint32_t Pages() { return FrameGetChild(m_reader, BOOK_CHILD_PAGES); }
  // A frame down a path of child codes.
  uint32_t Path(uint32_t frame, std::initializer_list<int32_t> codes) {
    for (int32_t c : codes)
      frame = frame ? FrameGetChild(frame, c) : 0;
    return frame;
  }

  BookTestWorld m_world;
  uint32_t m_reader = 0;
  const BookServices *m_old = nullptr;
};

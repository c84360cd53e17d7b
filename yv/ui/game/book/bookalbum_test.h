// The cipher, album and letter tests share this: the reader on the UI
// kit's rig with books of those kinds in place of the item client's, page
// items the player may carry, and the mouse at a frame's middle.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/frame/frame_internal.h"
#include "engine/frame/frmouse.h"
#include "engine/frame/frplace.h"
#include "engine/text/text.h"
#include "yv/ui/game/book/book_test.h"

// Book items 11 .. 14: a cipher book of 9 pages, three to a page item
// definition (700 + (page - 1) / 3); an album of 7 pages (definitions 800
// + page - 1; page 2 cannot be taken out); a letter of 3 pages; an album of
// 3 pages (definitions 810 + page - 1).
struct BookKindsWorld {
  enum : uint32_t { CIPHER = 11, ALBUM = 12, LETTER = 13, SMALL_ALBUM = 14 };
  ItemPageDef pages[9 + 7 + 3 + 3];
  ItemBookDef books[4];
  std::map<uint32_t, uint32_t> mask;     // book item -> page mask
  std::map<uint32_t, uint32_t> itemDef;  // page item -> definition
  std::vector<std::string> calls;

  BookKindsWorld() {
    const struct {
      int32_t type;
      uint32_t pages;
      int32_t firstDef;
      uint32_t perDef;
    } ROWS[4] = {{BOOK_TYPE_CIPHER, 9, 700, 3},
                 {BOOK_TYPE_ALBUM, 7, 800, 1},
                 {BOOK_TYPE_LETTER, 3, -1, 1},
                 {BOOK_TYPE_ALBUM, 3, 810, 1}};
    uint32_t next = 0;
    for (uint32_t b = 0; b < 4; ++b) {
      books[b] = {(int32_t)b, ROWS[b].type, 0, BOOK_TEXT_NONE, 0, &pages[next], nullptr};
      for (uint32_t p = 0; p < ROWS[b].pages; ++p) {
        const int32_t def = ROWS[b].firstDef < 0 ? -1 : ROWS[b].firstDef + (int32_t)(p / ROWS[b].perDef);
        const uint32_t flags = (b == 1 && p == 1) ? 0 : (uint32_t)ITEM_PAGE_FLAG_REMOVABLE;
        // Album pages show the seal picture of the book art.
        pages[next++] = {def, p, flags, ROWS[b].type == BOOK_TYPE_ALBUM ? 329765u : 0u};
      }
      books[b].pageTerm = &pages[next];
    }
  }

  static inline BookKindsWorld *s_world;
  static BookKindsWorld &W() { return *s_world; }
  // A page's text as a coded string: text 8 ("%str1%") with the words.
  static std::u16string Text(const char16_t *what, uint32_t page) {
    const std::u16string words = what + std::u16string(1, (char16_t)(u'0' + page));
    return TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, words.c_str(), 0u);
  }
  static const BookServices SERVICES;
};

inline const BookServices BookKindsWorld::SERVICES = {
    [](uint32_t book) -> const ItemBookDef * { return book < 4 ? &W().books[book] : nullptr; },
    [](uint32_t item) -> uint32_t {
      return item >= BookKindsWorld::CIPHER && item <= BookKindsWorld::SMALL_ALBUM
                 ? item - BookKindsWorld::CIPHER
                 : (uint32_t)BOOK_DEFS;
    },
    [](uint32_t item) -> uint32_t { return W().mask.count(item) ? W().mask[item] : 0; },
    [](uint32_t, uint32_t page, const char16_t *texts[4]) {
      static std::u16string store[BOOK_MAX_PAGES][3];
      if (page >= BOOK_MAX_PAGES)
        return false;
      store[page][0] = Text(u"Title ", page + 1);
      store[page][1] = Text(u"Body ", page + 1);
      store[page][2] = Text(u"About ", page + 1);
      texts[0] = store[page][0].c_str();
      texts[1] = nullptr;
      texts[2] = store[page][1].c_str();
      texts[3] = store[page][2].c_str();
      return true;
    },
    [](uint32_t item, uint32_t *definition) {
      auto it = W().itemDef.find(item);
      if (it == W().itemDef.end())
        return false;
      *definition = it->second;
      return true;
    },
    // The items of a definition in id order, after previous.
    [](uint32_t definition, uint32_t previous) -> uint32_t {
      for (auto it = W().itemDef.upper_bound(previous); it != W().itemDef.end(); ++it)
        if (it->second == definition)
          return it->first;
      return 0;
    },
    [](uint32_t, uint32_t, uint32_t) -> const char16_t * {
      static const std::u16string name = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Old Book", 0u);
      return name.c_str();
    },
    [](uint32_t item) { W().calls.push_back(BookTestWorld::Call("action", {item})); },
    [](uint32_t book, uint32_t pageItem, uint32_t page) {
      W().calls.push_back(BookTestWorld::Call("insert", {book, pageItem, page}));
    },
    [](uint32_t book, uint32_t page, int32_t bag, uint32_t position) {
      W().calls.push_back(BookTestWorld::Call("remove", {book, page, bag, (int32_t)position}));
    },
    [](uint32_t) {},
    [](uint32_t) {},
    [] { return 0u; },
    [](uint32_t) -> HGrTexture { return nullptr; },
    [](uint32_t) { return 0u; },
};

class BookKindsTest : public BookTest {
protected:
  void SetUp() override {
    BookTest::SetUp();
    BookKindsWorld::s_world = &m_kinds;
    BookSetServices(&BookKindsWorld::SERVICES);
    m_table.Set(0, 8, u"%str1%");
  }
  void Decode() {
    for (int i = 0; i < 4; ++i) {
      m_table.Update(16);
      Steps(1);
    }
  }
  void TearDown() override {
    BookTest::TearDown();
    BookKindsWorld::s_world = nullptr;
  }
  static int32_t Deliver(uint32_t frame, uint32_t msgId, void *param) {
    return FrameGetRecord(frame)->msg.Send(msgId, param, nullptr);
  }
  // The answer of a drop query of an item (the drag carries its id).
  static int32_t DropAnswer(uint32_t frame, uint32_t type, uint32_t item) {
    int32_t answer = -1;
    FrameDragMsg drag = {0, 0, type, &item, 0, &answer, 0, 0};
    Deliver(frame, FRAME_MSG_DRAG_OVER, &drag);
    return answer;
  }
  static void Drop(uint32_t frame, uint32_t type, uint32_t item) {
    FrameDragMsg drag = {0, 0, type, &item, 3, nullptr, 0, 0};
    Deliver(frame, FRAME_MSG_DROP, &drag);
  }
  // The mouse's pixel at a point of a frame (fractions of its width and
  // height from its lower left corner).
  WinPoint PixelIn(uint32_t frame, float fx = 0.5f, float fy = 0.5f) {
    FrameRect r = {};
    FrameGetVisibleRect(&r, frame);
    FramePoint screen = {};
    FrameGetScreenSize(&screen);
    return m_rig->UiToPixel((r.x0 + (r.x1 - r.x0) * fx) / screen.x,
                            (r.y0 + (r.y1 - r.y0) * fy) / screen.y);
  }

  BookKindsWorld m_kinds;
};

// Fuzzing entry of the book reader: the input makes a book (its type, its
// page count, even past the most a book has) and a page mask and texts as
// the server would give them, then runs opens, the server's item changes,
// the page procedure's requests with any page, contents jumps and ticks,
// on a reader open over an item world of its own. No input may crash,
// assert or read past the book's page records.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/rtl/prop.h"
#include "engine/frame/frplace.h"
#include "engine/frame/frrig_test.h"
#include "engine/text/text.h"
#include "testing/ui/uitext.h"
#include "yv/ui/game/book/book.h"

namespace {

PropContext *s_props;
PropContext *s_outside;

struct World {
  UiStringTable texts;
  std::unique_ptr<UiRig> rig;
  uint32_t parent = 0;
  // Two books the input shapes: rows 0 and 1. Their page records live in
  // a run of their own, as many as the input asks.
  std::vector<ItemPageDef> pages[2];
  ItemBookDef books[2];
  uint32_t book[4];   // item -> row (2: no book)
  uint32_t mask[4];
  uint32_t carried;   // page item definitions the bags hold, as bits
  std::u16string title, body;
};

World *world;

void Step() {
  world->rig->Step(16);
  PropContextSet(s_props);
}

const BookServices SERVICES = {
    [](uint32_t row) -> const ItemBookDef * { return row < 2 ? &world->books[row] : nullptr; },
    [](uint32_t item) -> uint32_t { return item < 4 ? world->book[item] : (uint32_t)BOOK_DEFS; },
    [](uint32_t item) -> uint32_t { return item < 4 ? world->mask[item] : 0; },
    [](uint32_t, uint32_t page, const char16_t *texts[4]) {
      texts[0] = page & 1 ? world->title.c_str() : nullptr;
      texts[1] = page & 2 ? world->title.c_str() : nullptr;
      texts[2] = page & 4 ? world->body.c_str() : nullptr;
      texts[3] = nullptr;
      return (page & 8) == 0;
    },
    [](uint32_t item, uint32_t *definition) {
      if (item < 100 || item >= 132)
        return false;
      *definition = item - 100;
      return true;
    },
    [](uint32_t definition, uint32_t) -> uint32_t {
      return definition < 32 && (world->carried >> definition & 1) ? 100 + definition : 0;
    },
    [](uint32_t, uint32_t, uint32_t) -> const char16_t * { return world->title.c_str(); },
    [](uint32_t) {},
    [](uint32_t, uint32_t, uint32_t page) {
      if (page >= BOOK_MAX_PAGES)
        abort();
    },
    [](uint32_t, uint32_t page, int32_t, uint32_t) {
      if (page >= BOOK_MAX_PAGES)
        abort();
    },
    [](uint32_t) {},
    [](uint32_t) {},
    [] { return 0u; },
    [](uint32_t) -> HGrTexture { return nullptr; },
    [](uint32_t pref) -> uint32_t { return pref & 1; },
};

World *Start() {
  if (world)
    return world;
  world = new World;
  s_outside = PropContextGet();
  world->rig = std::make_unique<UiRig>(FrameRigOptions([](UiRig *rig) {
    FrameRigStartDecoding(rig);
    s_props = PropContextGet();
  }));
  PropContextSet(s_props);
  world->title = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Title", 0u);
  world->body = TextEncodeIdArgs(8, TEXT_PARAM_LITERAL_FIRST, u"Body", 0u);
  BookSetServices(&SERVICES);
  world->parent = FrameCreate(0, 0, 1, FrameDefProc, nullptr, nullptr);
  FrameSetRect(world->parent, {0, 0}, {800, 600});
  atexit([] {
    PropContextSet(s_props);
    FrameDestroy(world->parent);
    world->rig.reset();
    PropContextSet(s_outside);
    delete world;
  });
  return world;
}

struct Reader {
  const uint8_t *p;
  size_t n;
  uint8_t Byte() { return n ? (--n, *p++) : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= (uint32_t)Byte() << (8 * i);
    return v;
  }
};

void MakeBook(World *w, uint32_t row, Reader &in) {
  const uint32_t count = in.Byte() % 40;
  std::vector<ItemPageDef> &pages = w->pages[row];
  pages.assign(count, {});
  for (uint32_t i = 0; i < count; ++i)
    pages[i] = {in.Byte() & 1 ? (int32_t)(in.Byte() % 40) : -1, i, in.Byte() % 8u,
                in.Byte() & 1 ? 329742u : 0u};
  ItemBookDef &b = w->books[row];
  b.bookId = (int32_t)row;
  b.bookType = (int32_t)(in.Byte() % 6);
  b.flags = in.Byte();
  b.titleText = in.Byte() & 1 ? 71980u : (uint32_t)BOOK_TEXT_NONE;
  b.pictureFile = in.Byte() & 1 ? 329742u : 0u;
  b.pageStart = pages.data();
  b.pageTerm = pages.data() + count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  World *w = Start();
  PropContextSet(s_props);
  Reader in = {data, size};
  MakeBook(w, 0, in);
  MakeBook(w, 1, in);
  for (uint32_t i = 0; i < 4; ++i) {
    w->book[i] = in.Byte() % 3;
    w->mask[i] = in.Word();
  }
  w->carried = in.Word();
  uint32_t reader = FrameCreate(w->parent, 0x20, 10, BookWndProc, nullptr, u"Book");
  FrameSetRect(reader, {100, 50}, {512, 450});
  for (int op = 0; op < 48 && in.n && FrameIsValid(reader); ++op) {
    const uint8_t kind = in.Byte() % 8;
    const uint32_t a = in.Byte(), b = in.Word();
    uint32_t words[4] = {a % 6, b, 0, 0};
    switch (kind) {
      case 0:
        FrameSendMessage(reader, BOOK_MSG_OPEN, words, nullptr);
        break;
      case 1:
        if (a % 6 < 4)
          w->mask[a % 6] = b;
        FrameSendMessage(reader, BOOK_UI_ITEM_CHANGED, words, nullptr);
        break;
      case 2:
        words[1] = a % 6;
        FrameSendMessage(reader, a & 0x80 ? BOOK_UI_ITEM_LEFT : BOOK_UI_ITEM_ENTERED, words,
                         nullptr);
        break;
      case 3:
      case 4:
        if (uint32_t pages = FrameGetChild(reader, BOOK_CHILD_PAGES))
          FrameNotifyParent(pages, BOOK_NOTIFY_TAKE_OUT + a % 2, (void *)(uintptr_t)b, nullptr);
        break;
      case 5:
        // A contents entry's jump or insert, from either sheet.
        if (uint32_t pages = FrameGetChild(reader, BOOK_CHILD_PAGES))
          if (uint32_t sheet = FrameGetChild(pages, a & 1))
            FrameNotifyParent(sheet, a & 2 ? 13 : 12, (void *)(uintptr_t)(b % 24), nullptr);
        break;
      default:
        for (uint32_t i = 0; i < 1 + a % 8; ++i)
          Step();
        break;
    }
  }
  if (FrameIsValid(reader))
    FrameDestroy(reader);
  Step();
  return 0;
}

// Fuzzing entry of the chat, dialog, emote and notice receivers: any run of
// the server's messages, as their handler passes them on. Nothing may
// assert; the fragment buffers stay capped and terminated, and every emote
// keeps its text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/rtl/fuzz/fuzzseed.h"
#include "base/rtl/prop.h"
#include "engine/text/text.h"
#include "yv/char/cli/ccchat.h"
#include "yv/char/cli/charcli.h"
#include "yv/char/cli/charmsg.h"

namespace {

// An input byte picks an entry by its index modulo the table's size, so inserting, removing or
// reordering entries changes what stored inputs mean.
const uint32_t MESSAGES[] = {52,  61,  69,  70,  71,  93,  94,  95,  96,  97,  107, 122, 123,
                             126, 128, 129, 131, 159, 166, 172, 185, 186, 187, 193, 254};
constexpr uint32_t MESSAGE_COUNT = sizeof(MESSAGES) / sizeof(MESSAGES[0]);
constexpr uint32_t MAX_VALUES = 8;
// Run's text array holds one unit more than this, for the terminator.
constexpr uint32_t MAX_TEXT = 130;

void Check(bool ok) {
  if (!ok)
    abort();
}

// The count includes the terminator: a filled buffer must end in a zero unit within the cap, while
// an empty one needs none.
void CheckBuffer(const TArray<char16_t> &buffer) {
  Check(buffer.Count() <= CHAR_CHAT_TEXT_MAX);
  Check(!buffer.Count() || buffer[buffer.Count() - 1] == 0);
}

void CheckState() {
  CharCliContext *c = CharCliGetContext();
  CheckBuffer(c->chatText);
  CheckBuffer(c->dialogText);
  for (uint32_t i = 0; i < c->animList.Count(); ++i)
    Check(c->animList[i].text != nullptr);
}

// One call: [message index][value count][text units][values as 32-bit
// words][text units, 16 bits each]. Both texts of the call are that text.
void Run(const uint8_t *data, size_t size) {
  // Each pass uses up at least the three header bytes, so the loop ends; a tail shorter than a
  // header is ignored.
  while (size >= 3) {
    const uint32_t id = MESSAGES[data[0] % MESSAGE_COUNT];
    uint32_t count = data[1] % (MAX_VALUES + 1);
    uint32_t units = data[2] % (MAX_TEXT + 1);
    data += 3;
    size -= 3;
    // A short input is cut to the whole words it still holds instead of being rejected. With 8
    // values asked for and 10 bytes left, the count becomes 2, and the last 2 bytes can still
    // supply one text unit.
    if (count > size / 4)
      count = (uint32_t)(size / 4);
    uint32_t values[MAX_VALUES];
    memcpy(values, data, count * 4);
    data += count * 4;
    size -= count * 4;
    if (units > size / 2)
      units = (uint32_t)(size / 2);
    char16_t text[MAX_TEXT + 1];
    memcpy(text, data, units * 2);
    text[units] = 0;
    data += units * 2;
    size -= units * 2;
    // The array lives only for this pass, so a receiver that keeps the text has to copy it.
    const char16_t *texts[2] = {text, text};
    CharRecvCall call{id, "", count, values, 2, texts};
    CharCliChatRecv(&call);
    // Checking after each message makes the abort point at the message that broke the state.
    CheckState();
    TextResetScratch();
  }
}

// Writes one call in the layout Run reads, with words in host byte order. The id must be in
// MESSAGES, or the search runs past the table. Values must number at most 8 and text units at most
// 130, or Run's modulo changes them. Message 93 with "plain" becomes 5, 0, 5 and ten text bytes.
void Put(std::vector<uint8_t> *out, uint32_t id, std::vector<uint32_t> values,
         const std::u16string &text = u"") {
  uint8_t index = 0;
  while (MESSAGES[index] != id)
    ++index;
  out->push_back(index);
  out->push_back((uint8_t)values.size());
  out->push_back((uint8_t)text.size());
  for (uint32_t v : values)
    out->insert(out->end(), (const uint8_t *)&v, (const uint8_t *)&v + 4);
  out->insert(out->end(), (const uint8_t *)text.data(),
              (const uint8_t *)(text.data() + text.size()));
}

void WriteSeeds(const char *folder) {
  // This string goes out split after its second unit, then whole, so the seed covers both ways of
  // arriving.
  const std::u16string coded = TextConcatId(TextEncodeId(501), 502);
  std::vector<uint8_t> chat;
  Put(&chat, 93, {}, coded.substr(0, 2));
  Put(&chat, 93, {}, coded.substr(2));
  Put(&chat, 94, {0, 1});
  Put(&chat, 93, {}, coded);
  Put(&chat, 95, {4, 2}, u"Fen");
  Put(&chat, 93, {}, u"plain");
  Put(&chat, 97, {1, 3});
  Put(&chat, 96, {1}, u"Moss");
  fuzzseed::Write(folder, "chat", chat);

  std::vector<uint8_t> dialog;
  Put(&dialog, 128, {}, u"Hail");
  Put(&dialog, 129, {4});
  Put(&dialog, 186, {5}, u"Wave");
  Put(&dialog, 187, {});
  Put(&dialog, 186, {6}, u"Nod");
  Put(&dialog, 172, {});
  fuzzseed::Write(folder, "dialog-emotes", dialog);

  std::vector<uint8_t> notices;
  Put(&notices, 122, {21, 3, 4, 5}, u"Tip");
  Put(&notices, 122, {0x10000001, 3, 4, 5}, u"Tip");
  Put(&notices, 131, {8, 6, 1});
  Put(&notices, 61, {3, 9}, u"");
  Put(&notices, 107, {7, 40});
  Put(&notices, 193, {1, 2, 3}, u"Ash");
  fuzzseed::Write(folder, "notices", notices);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  // Static, so the exit handler below can use it without a capture.
  static PropContext *context = PropContextCreate(PROP_CONTEXT_INTERACTIVE);
  PropContextSet(context);
  if (const char *folder = fuzzseed::Folder()) {
    fuzzseed::Clear(folder);
    WriteSeeds(folder);
    // The exit handler is not registered yet on this path, so the context is destroyed here.
    PropContextSet(nullptr);
    PropContextDestroy(context);
    exit(0);
  }
  // The context's event scheduler must be gone before the process's
  // timers shut down.
  atexit([] {
    PropContextSet(nullptr);
    PropContextDestroy(context);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Run(data, size);
  return 0;
}

// Fuzzing entry of the chat log's text rewriting: the first byte is the comm
// type, the second chooses the line template's part in front of the
// "<quote>" marker (with or without a sender link, whose name is quoted as
// the text module escapes it), the rest is what a player wrote (UTF-16
// little-endian). The result must lay out as markup without a single fault,
// and the only links in it are the sender's and the template links the
// rewriting counted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/rtl/byteorder.h"
#include "base/rtl/log.h"
#include "engine/controls/ctlmlfake.h"
#include "yv/ui/game/gmchatlog.h"

namespace {

uint32_t CodeType(const char16_t *code) {
  std::u16string c = code;
  return c == u"S" ? 0 : c == u"E" ? 1 : 2;
}

const char16_t *Disclaimer(uint32_t, void *) { return u"Template: "; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  static LogQueue *s_log = LogQueueOpen(0);
  uint32_t comm = data[0] % 16;
  static const char16_t *const TEMPLATES[] = {u"<a=1>Sender</a>: <quote>", u"<quote>",
                                              u"<a=1><quote=7><quote></a>: <quote>"};
  std::u16string text = TEMPLATES[data[1] % 3];
  for (size_t i = 2; i + 1 < size; i += 2)
    text.push_back((char16_t)ByteGetLe16(data + i));
  text = text.c_str();  // the control hands over a terminated text
  bool sender = data[1] % 3 != 1;

  GmChatRewriteHost host = {comm, 0xffe0e0e0, CodeType, nullptr, Disclaimer, nullptr};
  std::vector<GmChatLogLink> links;
  GmChatLogRewrite(&text, host, &links);
  for (size_t i = 0; i < links.size(); ++i)
    if (links[i].linkId != GM_CHAT_LINK_FIRST + i || links[i].templateType > 1)
      abort();

  unsigned severity = 0;
  while (LogQueueRead(s_log, &severity)) {
  }
  CtlTextMl::TextState state = {};
  state.textStyle = -1;
  state.anchorId = (uint32_t)-1;
  CtlMlFake fake;
  FrameRect bounds;
  CtlTextMl::Markup(state, 10, {0, 0, 400, 4000}, &bounds, text.c_str(), nullptr, 0, nullptr,
                    CtlMlFake::Snippet, &fake);
  if (LogQueueRead(s_log, &severity))
    abort();  // the markup found a fault
  for (const CtlMlFakePiece &piece : fake.pieces) {
    if (!piece.state.inAnchor)
      continue;
    uint32_t id = piece.state.anchorId;
    bool counted = id >= GM_CHAT_LINK_FIRST && id < GM_CHAT_LINK_FIRST + links.size();
    if (!counted && !(sender && id == GM_CHAT_LINK_SENDER))
      abort();
  }
  return 0;
}

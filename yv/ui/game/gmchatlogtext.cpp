// The rewriting of a chat line's decoded text. Everything after the
// "<quote>" marker of the line's template is what a player wrote: it leaves
// here only as "<quote=N>" runs whose N is the exact count of UTF-16 units
// that follow, so that no tag a player types is ever acted on. Template
// groups "[name;code]" become links whose name is quoted the same way.
#include <cstdio>

#include "yv/ui/game/gmchatlog.h"

namespace {

constexpr char16_t QUOTE_MARKER[] = u"<quote>";
constexpr size_t QUOTE_MARKER_LEN = 7;

// The first "<quote>" that is a tag: runs quoted by "<quote=N>" are passed
// over, since a player may have written the marker into them.
size_t FindQuoteMarker(const std::u16string &text) {
  static const std::u16string counted = u"<quote=";
  size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, QUOTE_MARKER_LEN, QUOTE_MARKER) == 0)
      return i;
    if (text.compare(i, counted.size(), counted) == 0) {
      size_t j = i + counted.size();
      uint64_t count = 0;
      while (j < text.size() && text[j] >= u'0' && text[j] <= u'9' && count <= text.size())
        count = count * 10 + (text[j++] - u'0');
      if (j < text.size() && text[j] == u'>') {
        i = j + 1 + (size_t)(count < text.size() ? count : text.size());
        continue;
      }
    }
    ++i;
  }
  return std::u16string::npos;
}

void AppendAscii(std::u16string *out, const char *ascii) {
  while (*ascii)
    out->push_back((char16_t)(unsigned char)*ascii++);
}

void AppendQuoted(std::u16string *out, const char16_t *text, size_t count) {
  char head[32];
  snprintf(head, sizeof(head), "<quote=%zu>", count);
  AppendAscii(out, head);
  out->append(text, count);
}

void Filter(const GmChatRewriteHost &host, std::u16string *text) {
  if (!host.filter || text->empty())
    return;
  std::u16string buffer = *text;
  buffer.push_back(0);
  host.filter(&buffer[0]);
  text->assign(buffer.c_str());
}

void RewriteTemplates(std::u16string *text, const GmChatRewriteHost &host,
                      std::vector<GmChatLogLink> *links) {
  size_t marker = FindQuoteMarker(*text);
  if (marker == std::u16string::npos)
    return;
  const std::u16string rest = text->substr(marker + QUOTE_MARKER_LEN);
  std::u16string out = text->substr(0, marker);
  uint32_t linkId = GM_CHAT_LINK_FIRST;
  size_t pos = 0;
  for (;;) {
    size_t open = rest.find(u'[', pos);
    if (open == std::u16string::npos)
      break;
    size_t semi = rest.find(u';', open + 1);
    if (semi == std::u16string::npos || semi == open + 1)
      break;
    size_t close = rest.find(u']', semi + 1);
    if (close == std::u16string::npos || close == semi + 1)
      break;
    std::u16string code = rest.substr(semi + 1, close - semi - 1);
    uint32_t type = host.codeType ? host.codeType(code.c_str()) : GM_CHAT_TEMPLATE_TYPES;
    if (type >= GM_CHAT_TEMPLATE_TYPES)
      break;
    std::u16string name = rest.substr(open + 1, semi - open - 1);
    Filter(host, &name);
    const char16_t *disclaimer = host.disclaimer ? host.disclaimer(type, host.user) : u"";
    AppendQuoted(&out, rest.data() + pos, open - pos);
    char buf[96];
    snprintf(buf, sizeof(buf), "<a=%u color=@Quest>[", linkId);
    AppendAscii(&out, buf);
    out += disclaimer ? disclaimer : u"";
    AppendAscii(&out, "</a>");
    snprintf(buf, sizeof(buf), "<a=%u color=%u>", linkId, host.textColor);
    AppendAscii(&out, buf);
    AppendQuoted(&out, name.data(), name.size());
    AppendAscii(&out, "</a>");
    snprintf(buf, sizeof(buf), "<a=%u color=@Quest>]</a>", linkId);
    AppendAscii(&out, buf);
    links->push_back({linkId, code, name, type});
    ++linkId;
    pos = close + 1;
  }
  if (pos < rest.size())
    AppendQuoted(&out, rest.data() + pos, rest.size() - pos);
  Filter(host, &out);
  *text = out;
}

}  // namespace

void GmChatLogRewriteParagraphs(std::u16string *text) {
  size_t marker = FindQuoteMarker(*text);
  if (marker == std::u16string::npos)
    return;
  const std::u16string rest = text->substr(marker + QUOTE_MARKER_LEN);
  std::u16string out = text->substr(0, marker);
  size_t pos = 0;
  for (size_t end; (end = rest.find(u"<p>", pos)) != std::u16string::npos; pos = end + 3)
    AppendQuoted(&out, rest.data() + pos, end - pos);
  if (pos < rest.size()) {
    out += QUOTE_MARKER;
    out.append(rest, pos, std::u16string::npos);
  }
  *text = out;
}

void GmChatLogRewrite(std::u16string *text, const GmChatRewriteHost &host,
                      std::vector<GmChatLogLink> *links) {
  links->clear();
  if (host.commType == 11)
    GmChatLogRewriteParagraphs(text);
  if (host.commType != 3 && host.commType != 12)
    RewriteTemplates(text, host, links);
}

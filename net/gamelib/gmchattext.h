// Which characters a player may type into chat, by territory.
#pragma once

#include <cstdint>

constexpr uint32_t GM_CHAT_TEXT_REJECTED = 138;

// Failure flags.
enum : uint32_t {
  CHAT_TEXT_FAILED_TOO_LONG = 0x01,   // cut to fit maxDstChars
  CHAT_TEXT_FAILED_CONTROL = 0x02,    // a control character or one of no class
  CHAT_TEXT_FAILED_TERRITORY = 0x08,  // a character the territory does not allow
};

// Index of the character class range holding ch, or -1.
int32_t GmChatTextClass(char16_t ch);

// Copies src into dst, replacing each character not allowed by '#'.
// allowAll lets every character of a class through. 0 or
// GM_CHAT_TEXT_REJECTED when a failure flag is set.
uint32_t GmChatTextValidate(char16_t *dst, const char16_t *src, uint32_t maxDstChars,
                            uint32_t territory, bool allowAll, uint32_t *failureFlags);

// The languages the client offers, in the order its language choices list
// them, with the text ids of their names and whether the game has voice
// audio in them. Language ids are those of OsGetUserLanguage, plus 17.
#pragma once

#include <cstdint>

// Builds the list: the user's language first when it is one of the
// offered ones, then the others in their base order. Start-up calls it
// once; until then the list is in base order.
void LangInitialize();

uint32_t LangEnumCount();
// index < LangEnumCount().
uint32_t LangEnumGet(uint32_t index);

// Text ids of a language's name; an unknown id gives a placeholder text.
uint32_t LangGetNameTextId(uint32_t lang);
uint32_t LangGetNameTextId2(uint32_t lang);

bool LangIsAudioLanguage(uint32_t lang);
// lang when it has voice audio; else the user's language when that has;
// else English.
uint32_t LangGetAudioLanguage(uint32_t lang);

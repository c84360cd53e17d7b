/*
 * Serves the codes and names of countries and states for address entry, by position in fixed
 * lists. Codes are stored here as plain strings, while names are built by TextEncodeId from a text
 * id. The code and the name of one entry are joined only by their shared index, so the order of
 * the rows matters. An index past the end gives null instead of an assert.
 */
#include "yv/const/programmer/programmer_internal.h"

#include "engine/text/text.h"

using namespace ConstData;

namespace {

// Each row is its own entry, even where a code comes twice.
const char16_t *const s_countryCode[ADDRESS_COUNTRIES] = {
    u"AF", u"AL", u"DZ", u"AD", u"AR", u"AU", u"AT", u"BY", u"BE", u"BA", u"BR", u"BG", u"CA",
    u"CL", u"CN", u"CO", u"CR", u"HR", u"CY", u"CZ", u"DK", u"EC", u"EG", u"SV", u"EE", u"FO",
    u"FI", u"FR", u"DE", u"GI", u"GR", u"GL", u"HK", u"HU", u"IS", u"IN", u"ID", u"IE", u"IL",
    u"IT", u"JP", u"JO", u"KP", u"KR", u"LV", u"LB", u"LI", u"LT", u"LU", u"MK", u"MY", u"MT",
    u"MX", u"MD", u"MC", u"MA", u"NL", u"NZ", u"NO", u"PK", u"PE", u"PH", u"PL", u"PT", u"PR",
    u"RO", u"RU", u"SM", u"SA", u"RS", u"SG", u"SK", u"SI", u"ZA", u"ES", u"SE", u"CH", u"TW",
    u"TH", u"TR", u"UM", u"UA", u"AE", u"GB", u"US", u"VA", u"VE", u"ME", u"AO", u"AG", u"AM",
    u"AW", u"AZ", u"BS", u"BH", u"BD", u"BB", u"BZ", u"BJ", u"BM", u"BO", u"BW", u"BN", u"BF",
    u"BI", u"KH", u"CM", u"CV", u"KY", u"TD", u"CG", u"CU", u"DJ", u"DM", u"DO", u"ET", u"FK",
    u"FJ", u"GF", u"PF", u"GA", u"GM", u"GH", u"GD", u"GP", u"GT", u"GN", u"GY", u"HT", u"AN",
    u"HN", u"IR", u"IQ", u"CI", u"JM", u"KZ", u"KE", u"KW", u"KG", u"LA", u"LS", u"LY", u"MO",
    u"MG", u"MW", u"MV", u"MQ", u"MR", u"MU", u"YT", u"MN", u"MZ", u"MM", u"NA", u"NP", u"AN",
    u"NC", u"NI", u"NE", u"NG", u"OM", u"PA", u"PG", u"PY", u"QA", u"RW", u"LC", u"SV", u"SN",
    u"SC", u"SK", u"SO", u"LK", u"KN", u"LC", u"VC", u"SD", u"SR", u"PF", u"TJ", u"TZ", u"AU",
    u"TG", u"TO", u"TT", u"TN", u"TM", u"TV", u"UG", u"UY", u"UZ", u"VU", u"VN", u"YE", u"ZM",
    u"ZW",
};

// State names are numbered by position, so inserting or sorting a row would give it and the rows
// after it the wrong names.
const char16_t *const s_stateCode[ADDRESS_STATES] = {
    u"AL", u"AK", u"AS", u"AZ", u"AR", u"CA", u"CZ", u"CO", u"CT", u"DE", u"DC", u"FL", u"GA",
    u"GU", u"HI", u"ID", u"IL", u"IN", u"IA", u"KS", u"KY", u"LA", u"ME", u"MP", u"MD", u"MA",
    u"MI", u"MN", u"MS", u"MO", u"MT", u"NE", u"NV", u"NH", u"NJ", u"NM", u"NY", u"NC", u"ND",
    u"OH", u"OK", u"OR", u"PA", u"PR", u"RI", u"SC", u"SD", u"TN", u"TX", u"UT", u"VT", u"VI",
    u"VA", u"WA", u"WV", u"WI", u"WY", u"AE", u"AA", u"AP", u"Ot",
};

// Text id of the name of row 0; row 43, PR, therefore gets 40443.
constexpr uint32_t STATE_NAME_FIRST = 40400;

}  // namespace

// A code does not identify a row by itself: SV stands at 23 and at 167, so keep the index, not the
// code, to find the entry again.
const char16_t *ConstAddressGetCountryCode(uint32_t index) {
  return index < ADDRESS_COUNTRIES ? s_countryCode[index] : nullptr;
}

const char16_t *ConstAddressGetCountryName(uint32_t index) {
  // s_countryName must follow the row order of s_countryCode, repeated codes included.
  return index < ADDRESS_COUNTRIES ? TextEncodeId(s_countryName[index]) : nullptr;
}

const char16_t *ConstAddressGetStateCode(uint32_t index) {
  return index < ADDRESS_STATES ? s_stateCode[index] : nullptr;
}

const char16_t *ConstAddressGetStateName(uint32_t index) {
  return index < ADDRESS_STATES ? TextEncodeId(STATE_NAME_FIRST + index) : nullptr;
}

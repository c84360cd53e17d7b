/*
 * Maps a chapter number to its content, group and plain name ids through parallel arrays. A new
 * chapter needs an entry in each array, because a missing initialiser would read as 0.
 */
#include "yv/const/const.h"

#include "base/os/exe/errdump/errassert.h"

namespace {

const uint32_t s_contentName[CHAPTERS] = {41844, 41845, 41846, 41847, 57896, 72577};
const uint32_t s_groupName[CHAPTERS] = {2153, 2155, 40924, 40926, 57897, 72578};
const uint32_t s_name[CHAPTERS] = {2154, 40923, 40925, 40927, 57898, 72579};

}  // namespace

uint32_t ConstChapterGetContentName(uint32_t chapter) {
  ASSERT(chapter < CHAPTERS);
  return s_contentName[chapter];
}

uint32_t ConstChapterGetGroupName(uint32_t chapter) {
  ASSERT(chapter < CHAPTERS);
  return s_groupName[chapter];
}

uint32_t ConstChapterGetName(uint32_t chapter) {
  ASSERT(chapter < CHAPTERS);
  return s_name[chapter];
}

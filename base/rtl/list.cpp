#include "base/rtl/list.h"

void CBaseList::Splice(CBaseList *list, void *afterNode, void *beforeNode, uint32_t linkType,
                       void *existingNode) {
  ASSERT(m_linkOffset != LINK_OFFSET_UNINIT);
  ASSERT(m_linkOffset == list->m_linkOffset);
  CBaseLink *sourceTerminator = &list->m_terminator;
  ASSERT(sourceTerminator != &m_terminator);

  CBaseLink *afterLink = afterNode ? GetLink(afterNode) : sourceTerminator;
  CBaseLink *beforeLink = beforeNode ? GetLink(beforeNode) : sourceTerminator;
  CBaseLink *lastLink = beforeLink->m_prevLink;
  if (afterLink == lastLink)
    return;  // nothing between the two

  CBaseLink *firstLink = afterLink->NextLink(m_linkOffset);
  ASSERT(firstLink != beforeLink);
  void *firstNode = NodeOrNull(afterLink->m_nextNode);
  ASSERT(firstNode);
  // The node that owns the last link; null when the run would end on the
  // source terminator, i.e. beforeNode does not come after afterNode.
  ASSERT_MSG(NodeOrNull(lastLink->m_prevLink->m_nextNode), "lastNextNode");

  CBaseLink *destPrev;
  CBaseLink *destNext;
  CBaseLink *destLink = LinkOrTerminator(existingNode);
  switch (linkType) {
    case LIST_LINK_AFTER:
      destPrev = destLink;
      destNext = destLink->NextLink(m_linkOffset);
      break;
    case LIST_LINK_BEFORE:
      destPrev = destLink->m_prevLink;
      destNext = destLink;
      break;
    DEFAULT_FATAL(linkType);
  }

  unsigned_ptr beforeWord = lastLink->m_nextNode;  // B's node, tagged for a terminator
  firstLink->m_prevLink = destPrev;
  lastLink->m_nextNode = destPrev->m_nextNode;
  destNext->m_prevLink = lastLink;
  destPrev->m_nextNode = (unsigned_ptr)firstNode;
  afterLink->m_nextNode = beforeWord;
  beforeLink->m_prevLink = afterLink;
}

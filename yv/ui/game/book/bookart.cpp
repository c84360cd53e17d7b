// The book art: one material per art file of the current book type, and
// the skinned controls every book draws with.
#include "yv/ui/game/book/book.h"
void BookArtFree() {}

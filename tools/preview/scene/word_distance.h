// How far apart two words are, for "did you mean" in the scene's messages.
#ifndef SNOW_PREVIEW_SCENE_WORD_DISTANCE_H
#define SNOW_PREVIEW_SCENE_WORD_DISTANCE_H

#include <cstddef>
#include <string_view>
#include <vector>

namespace preview {

// The number of single-letter edits (a letter inserted, erased, replaced, or
// two neighbours swapped) that turn a into b, case ignored.
size_t EditDistance(std::string_view a, std::string_view b);

// The known word nearest to word, when it is near enough to be a slip of
// the keys (at most one edit for every three letters, and at most two);
// empty when none is, or when two are equally near.
std::string_view NearestWord(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace preview

#endif

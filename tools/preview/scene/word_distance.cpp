/*
 * Picks the known word that a mistyped one most likely meant: NearestWord measures each known word
 * with EditDistance and keeps the nearest within a limit.
 */
#include "tools/preview/scene/word_distance.h"

#include <algorithm>
#include <cctype>

namespace preview {

namespace {

char Folded(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

size_t EditDistance(std::string_view a, std::string_view b) {
  // Three rows of the table are enough: a swap looks two rows back.
  std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t replace = previous[j - 1] + (Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1);
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, replace});
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) && Folded(a[i - 2]) == Folded(b[j - 1]))
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    // The finished row becomes previous, which also holds the answer when a is empty; current gets
    // the oldest buffer to overwrite.
    before.swap(previous);
    previous.swap(current);
  }
  return previous[b.size()];
}

std::string_view NearestWord(std::string_view word, const std::vector<std::string_view>& known) {
  // One edit up to five letters, two from six on: 5 / 3 is 1, 6 / 3 is 2, and a two-letter word's
  // 0 is raised to 1.
  const size_t allowed = std::min<size_t>(2, std::max<size_t>(1, word.size() / 3));
  std::string_view nearest;
  size_t best = allowed + 1;
  bool tie = false;
  for (std::string_view candidate : known) {
    const size_t distance = EditDistance(word, candidate);
    if (distance < best) {
      best = distance;
      nearest = candidate;
      tie = false;
    } else if (distance == best) {
      // A word listed twice ties with itself; a nearer word found later clears the tie.
      tie = true;
    }
  }
  return best <= allowed && !tie ? nearest : std::string_view();
}

}  // namespace preview

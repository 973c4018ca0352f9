// The small words the account's messages are made of, for its two files.
#ifndef SNOW_PREVIEW_CHECK_ACCOUNT_WORDS_H
#define SNOW_PREVIEW_CHECK_ACCOUNT_WORDS_H

#include <cstdint>
#include <string>

namespace preview {
namespace account_words {

inline std::string N(int64_t value) { return std::to_string(value); }

// "1 flake", "3 flakes"
inline std::string Plural(int64_t count, const char* one, const char* many) {
  return N(count) + " " + (count == 1 ? one : many);
}

// "40, 100, 200 x 200": a rectangle as left, top, width and height.
inline std::string Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return N(left) + ", " + N(top) + ", " + N(int64_t{right} - left) + " x " + N(int64_t{bottom} - top);
}

}  // namespace account_words
}  // namespace preview

#endif

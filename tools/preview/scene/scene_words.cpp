/*
 * Looks up the words that may begin a step and the units of a wait, and builds the message for a
 * line that begins with anything else. Lookups are exact and case-sensitive; nearness only shapes
 * the message and never makes a word accepted. Command names are read from the filter command
 * table by number, so they are not repeated here.
 */
#include "tools/preview/scene/scene_words.h"

#include <array>
#include <vector>

#include "tools/preview/scene/filter_commands.h"
#include "tools/preview/scene/word_distance.h"

namespace preview {

namespace {

// IsStepWord, the suggestion and the listing in the message all read this table, and its order is
// the order listed.
constexpr std::array<std::string_view, 10> kStepWords = {
    "screen", "archive", "seed", "set", "background", "wait", "draw", "fill", "surface", "switch"};

// Each accepted spelling has its own row. The 0 of a frame is a mark, not a factor, so test for it
// before multiplying.
constexpr std::array<WaitUnitWord, 13> kWaitUnitWords = {{{"frames", 0},
                                                          {"frame", 0},
                                                          {"ms", 1},
                                                          {"millisecond", 1},
                                                          {"milliseconds", 1},
                                                          {"s", 1000},
                                                          {"sec", 1000},
                                                          {"secs", 1000},
                                                          {"second", 1000},
                                                          {"seconds", 1000},
                                                          {"min", 60'000},
                                                          {"minute", 60'000},
                                                          {"minutes", 60'000}}};

// The step word or command name nearest to a word that is neither, when it
// is near enough to be a slip of the keys.
std::string Suggestion(const std::string& word) {
  // Holds views only, step words first. Every number below FilterCommandCount must have an entry,
  // as the pointer is used without a null test.
  std::vector<std::string_view> known(kStepWords.begin(), kStepWords.end());
  for (int32_t number = 0; number < FilterCommandCount; ++number)
    known.push_back(FilterCommandByNumber(number)->name);
  const std::string_view nearest = NearestWord(word, known);
  return nearest.empty() ? "" : " (did you mean '" + std::string(nearest) + "'?)";
}

}  // namespace

bool IsStepWord(std::string_view word) {
  for (auto step : kStepWords)
    if (step == word) return true;
  return false;
}

// The pointer is into the constant table, so it stays valid and must not be freed.
const WaitUnitWord* FindWaitUnit(std::string_view word) {
  for (const WaitUnitWord& unit : kWaitUnitWords)
    if (unit.word == word) return &unit;
  return nullptr;
}

// What is wrong and the nearest word first; the words that would do last,
// as they are long.
std::string NotAStep(const Token& first) {
  std::string message = "expected a step, a command name or a command number, found " + DescribeToken(first);
  // Only a word can be a mistyped step or command; a number, text, variable or '=' gets no
  // suggestion.
  if (first.kind == TokenKind::Word) message += Suggestion(first.text);
  message += "; the steps are ";
  for (size_t i = 0; i < kStepWords.size(); ++i) message += (i ? ", " : "") + std::string(kStepWords[i]);
  message += " and the commands ";
  for (int32_t number = 0; number < FilterCommandCount; ++number)
    message += (number ? ", " : "") + std::string(FilterCommandByNumber(number)->name);
  return message;
}

}  // namespace preview

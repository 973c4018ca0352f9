// Splitting one line of a scene file into tokens.
//
//   word      LoadFlakeImage  wait  frames  mirror      letters, digits, _ - .
//   number    42  -7  +3  0x1F                          decimal or 0x hex, signed
//   text      "snow \"flake\""                          escapes \" \\ \n \t
//   variable  $count  &speed  @name                     a sigil and a word
//   equals    =
//
// A # outside a text starts a comment that runs to the end of the line.
#ifndef SNOW_PREVIEW_SCENE_SCENE_TOKENS_H
#define SNOW_PREVIEW_SCENE_SCENE_TOKENS_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preview {

enum class TokenKind { Word, Number, Text, Variable, Equals };

struct Token {
  TokenKind kind = TokenKind::Word;
  int column = 0;       // 1-based byte column of the token's first byte
  std::string text;     // word: the word; text: the unescaped text;
                        // variable: the name without the sigil
  std::string spelling; // the token as written, for messages
  int64_t number = 0;   // number: its value (checked against the int64 range)
  char sigil = 0;       // variable: '$', '&' or '@'
};

struct TokenError {
  int column = 0;
  std::string message;  // "expected ..., found ..."
};

struct LineTokens {
  std::vector<Token> tokens;
  std::optional<TokenError> error;
};

// Longest text (after unescaping) and longest word that a line may hold.
constexpr size_t kMaxTokenLength = 1024;

LineTokens TokenizeLine(std::string_view line);

// How a token reads in a message: the word 'wait', the number 12, the text
// "abc" (shortened when long), the variable $n, '='.
std::string DescribeToken(const Token& token);

}  // namespace preview

#endif

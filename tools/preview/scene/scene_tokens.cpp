/*
 * Cuts one line into tokens with a single cursor that moves from left to right. The run loop skips
 * blanks, the first byte of a token picks its reader, and each reader either leaves the cursor
 * just past its token or fails. The first failure ends the line, and the tokens read before it are
 * returned along with the error. Columns are the 0-based cursor plus one, counted in bytes.
 */
#include "tools/preview/scene/scene_tokens.h"

#include <cstdio>

namespace preview {

namespace {

// Numbers are kept within this bound while they are read; anything beyond it
// fails every range check the parser makes, so nothing can overflow.
constexpr int64_t kNumberBound = int64_t{1} << 40;

// Plain ASCII ranges, so the answer does not depend on the locale; a UTF-8 letter is refused
// outside quoted texts and comments.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// '-' and '.' may stand inside a word but not in a variable name; ReadVariable relies on that
// difference.
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c) || c == '-' || c == '.'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c); }
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
// Call only for a byte that IsHexDigit accepts; any other falls through to the last line and gives
// a meaningless value.
int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

std::string ByteName(char c) {
  // Without the cast, a byte such as 0xC3 would be negative where char is signed and would print
  // as 0xFFFFFFC3.
  const auto byte = static_cast<unsigned char>(c);
  char buffer[32];
  if (byte >= 0x21 && byte < 0x7F)
    std::snprintf(buffer, sizeof buffer, "'%c'", c);
  else
    std::snprintf(buffer, sizeof buffer, "the byte 0x%02X", byte);
  return buffer;
}

class Tokenizer {
 public:
  // Keeps a view, not a copy, so the line must outlive the tokenizer; the tokens own their
  // strings.
  explicit Tokenizer(std::string_view line) : line_(line) {}

  LineTokens Run() {
    LineTokens result;
    while (true) {
      while (pos_ < line_.size() && (line_[pos_] == ' ' || line_[pos_] == '\t')) ++pos_;
      // Only a '#' between tokens is seen here, as ReadText consumes those inside quotes. No blank
      // is needed before it: "wait#x" is the word and a comment.
      if (pos_ >= line_.size() || line_[pos_] == '#') break;
      Token token;
      token.column = static_cast<int>(pos_) + 1;
      if (!ReadToken(&token)) {
        result.error = error_;
        return result;
      }
      // Taken from the line after the reader has moved the cursor, so it keeps the quotes, escapes
      // and 0x that text and number lose.
      token.spelling = std::string(line_.substr(static_cast<size_t>(token.column - 1),
                                                pos_ - static_cast<size_t>(token.column - 1)));
      result.tokens.push_back(std::move(token));
    }
    return result;
  }

 private:
  // Takes a 0-based position and always returns false, so that a reader can record the error and
  // leave in one statement.
  bool Fail(size_t at, std::string message) {
    error_.column = static_cast<int>(at) + 1;
    error_.message = std::move(message);
    return false;
  }

  // Lets a reader look ahead without a bounds test. A zero byte in the line looks the same as the
  // end, so use AtEnd where the two must differ.
  char At(size_t i) const { return i < line_.size() ? line_[i] : '\0'; }
  bool AtEnd(size_t i) const { return i >= line_.size(); }

  bool ReadToken(Token* token) {
    const char c = line_[pos_];
    if (c == '"') return ReadText(token);
    if (c == '=') {
      token->kind = TokenKind::Equals;
      ++pos_;
      return true;
    }
    if (c == '$' || c == '&' || c == '@') return ReadVariable(token);
    if (IsDigit(c) || c == '-' || c == '+') return ReadNumber(token);
    if (IsLetter(c)) return ReadWord(token);
    return Fail(pos_, "expected a word, a number, a quoted text or a variable, found " + ByteName(c));
  }

  bool ReadWord(Token* token) {
    const size_t start = pos_;
    while (!AtEnd(pos_) && IsWordChar(line_[pos_])) ++pos_;
    if (pos_ - start > kMaxTokenLength) return Fail(start, "expected a word of at most 1024 characters");
    token->kind = TokenKind::Word;
    token->text = std::string(line_.substr(start, pos_ - start));
    return true;
  }

  bool ReadVariable(Token* token) {
    const size_t start = pos_;
    token->sigil = line_[pos_++];
    if (AtEnd(pos_) || !IsLetter(line_[pos_]))
      return Fail(start, std::string("expected a variable name (a letter or _ first) after '") +
                             token->sigil + "'");
    const size_t nameStart = pos_;
    while (!AtEnd(pos_) && IsNameChar(line_[pos_])) ++pos_;
    // Refuses "$speed-2" at the '-', column 7, instead of splitting it into a variable and a
    // number. "$n=3" passes, as '=' is no word character.
    if (!AtEnd(pos_) && IsWordChar(line_[pos_]))
      return Fail(pos_, "expected a variable name of only letters, digits and _, found " + ByteName(line_[pos_]));
    if (pos_ - nameStart > kMaxTokenLength) return Fail(start, "expected a variable name of at most 1024 characters");
    token->kind = TokenKind::Variable;
    token->text = std::string(line_.substr(nameStart, pos_ - nameStart));
    return true;
  }

  bool ReadNumber(Token* token) {
    const size_t start = pos_;
    bool negative = false;
    if (line_[pos_] == '-' || line_[pos_] == '+') {
      negative = line_[pos_] == '-';
      ++pos_;
      if (!IsDigit(At(pos_)))
        return Fail(start, std::string("expected a digit after '") + line_[start] + "'");
    }
    int64_t value = 0;
    // Tested after the sign, so -0x10 is -16. A leading zero alone does not change the base: 010
    // is ten.
    const bool hex = At(pos_) == '0' && (At(pos_ + 1) == 'x' || At(pos_ + 1) == 'X');
    if (hex) {
      pos_ += 2;
      if (!IsHexDigit(At(pos_))) return Fail(start, "expected a hex digit after '0x'");
      while (!AtEnd(pos_) && IsHexDigit(line_[pos_])) {
        value = value * 16 + HexValue(line_[pos_]);
        // Clamping after every digit keeps the next step small: 2^40 * 16 + 15 still fits easily
        // in 64 bits, however many digits follow.
        if (value > kNumberBound) value = kNumberBound;
        ++pos_;
      }
    } else {
      while (!AtEnd(pos_) && IsDigit(line_[pos_])) {
        value = value * 10 + (line_[pos_] - '0');
        if (value > kNumberBound) value = kNumberBound;
        ++pos_;
      }
    }
    if (!AtEnd(pos_) && (IsWordChar(line_[pos_]) || line_[pos_] == '$' || line_[pos_] == '&' ||
                         line_[pos_] == '@' || line_[pos_] == '"')) {
      // Quotes the whole run for the message: "12ms" is shown in full. In "12$n" the '$' is no
      // word character, so end stays at pos_ and one byte more is taken, giving "12$".
      size_t end = pos_;
      while (!AtEnd(end) && IsWordChar(line_[end])) ++end;
      return Fail(start, "expected a number, found '" +
                             std::string(line_.substr(start, (end > pos_ ? end : pos_ + 1) - start)) +
                             "' (put a space between a number and what follows)");
    }
    token->kind = TokenKind::Number;
    token->number = negative ? -value : value;
    return true;
  }

  bool ReadText(Token* token) {
    // Remembers the opening quote, so a text that is never closed is reported where it begins, not
    // at the end of the line.
    const size_t start = pos_++;
    std::string text;
    while (true) {
      if (AtEnd(pos_)) return Fail(start, "expected a closing '\"' for the text that starts here");
      const char c = line_[pos_];
      if (c == '"') {
        ++pos_;
        break;
      }
      if (c == '\\') {
        const char e = At(pos_ + 1);
        if (e == '"' || e == '\\') {
          text += e;
        } else if (e == 'n') {
          text += '\n';
        } else if (e == 't') {
          text += '\t';
        } else {
          // AtEnd separates a backslash that ends the line from one followed by an unknown byte,
          // which the message then names.
          return Fail(pos_, AtEnd(pos_ + 1)
                                ? std::string("expected an escape (\\\" \\\\ \\n \\t) after '\\'")
                                : "expected an escape (\\\" \\\\ \\n \\t) after '\\', found " +
                                      ByteName(e));
        }
        // Steps over the backslash and the byte after it together, so an escaped quote never
        // reaches the test for the closing one.
        pos_ += 2;
      } else {
        // Unsigned, so that UTF-8 bytes from 0x80 up are copied as they are and not taken for
        // control bytes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
          return Fail(pos_, "expected a text without control bytes, found " + ByteName(c) + " (write \\t for a tab)");
        text += c;
        ++pos_;
      }
      // Counts unescaped bytes, so \n is one. Checked on every turn, which stops the text from
      // growing past 1025 bytes.
      if (text.size() > kMaxTokenLength) return Fail(start, "expected a text of at most 1024 bytes");
    }
    token->kind = TokenKind::Text;
    token->text = std::move(text);
    return true;
  }

  std::string_view line_;
  size_t pos_ = 0;
  TokenError error_;
};

}  // namespace

LineTokens TokenizeLine(std::string_view line) { return Tokenizer(line).Run(); }

std::string DescribeToken(const Token& token) {
  switch (token.kind) {
    case TokenKind::Word:
      return "the word '" + token.text + "'";
    case TokenKind::Number:
      return "the number " + token.spelling;
    case TokenKind::Text: {
      // Over 40 bytes, the first 37 (opening quote included) are kept, and the added dots and
      // closing quote make 41.
      std::string shown = token.spelling.size() > 40 ? token.spelling.substr(0, 37) + "...\"" : token.spelling;
      return "the text " + shown;
    }
    case TokenKind::Variable:
      return std::string("the variable ") + token.sigil + token.text;
    case TokenKind::Equals:
      return "'='";
  }
  return "something else";
}

}  // namespace preview

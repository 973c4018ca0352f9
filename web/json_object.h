// The little JSON the module hands the page (and the native reference
// program writes for the browser tests): objects of texts, numbers and
// flags, written straight into a string.
#ifndef SNOW_WEB_JSON_OBJECT_H
#define SNOW_WEB_JSON_OBJECT_H

#include <cstdio>
#include <string>

namespace snow_web {

// text as a JSON string; bytes from 0x80 up are passed as they are.
inline void AppendQuoted(std::string* out, const std::string& text) {
  *out += '"';
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      *out += '\\';
      *out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      *out += escaped;
    } else {
      *out += c;
    }
  }
  *out += '"';
}

// An object written from its construction to its end; Key writes a
// member's name and hands back the string for its value.
class JsonObject {
 public:
  explicit JsonObject(std::string* out) : out_(out) { *out_ += '{'; }
  ~JsonObject() { *out_ += '}'; }
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;
  std::string* Key(const char* name) {
    if (!first_) *out_ += ',';
    first_ = false;
    AppendQuoted(out_, name);
    *out_ += ':';
    return out_;
  }
  void Text(const char* name, const std::string& value) { AppendQuoted(Key(name), value); }
  void Number(const char* name, long long value) { *Key(name) += std::to_string(value); }
  // A measured time, in milliseconds to the microsecond.
  void Milliseconds(const char* name, double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    *Key(name) += text;
  }
  void Flag(const char* name, bool value) { *Key(name) += value ? "true" : "false"; }

 private:
  std::string* out_;
  bool first_ = true;
};

}  // namespace snow_web

#endif

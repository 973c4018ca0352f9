#include "engine/archive_names.h"

#include <cstring>

namespace vengine {

namespace {

bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

}  // namespace

bool IsSafeImageName(const char* name, std::string* why) {
  if (name == nullptr) return Refuse(why, "no name");
  const size_t length = strnlen(name, kMaxImageNameLength + 1);
  if (length == 0) return Refuse(why, "empty name");
  if (length > kMaxImageNameLength) return Refuse(why, "name longer than 200 characters");
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == '\\') return Refuse(why, "name contains a path separator");
    if (c == ':') return Refuse(why, "name contains a colon");
    if (c < 0x20 || c == 0x7F) return Refuse(why, "name contains a control character");
  }
  if (std::strstr(name, "..") != nullptr) return Refuse(why, "name contains ..");
  const char first = name[0];
  const char last = name[length - 1];
  if (first == ' ' || first == '.' || last == ' ' || last == '.') {
    return Refuse(why, "name starts or ends with a space or a dot");
  }
  return true;
}

std::string PrintableName(const char* name) {
  if (name == nullptr) return "(null)";
  static const char kHex[] = "0123456789ABCDEF";
  std::string printable;
  // Bounded, in case a filter hands over something that is not a string.
  for (size_t i = 0; name[i] != '\0' && i < 4 * kMaxImageNameLength; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 0x20 || c == 0x7F || c == '\\') {
      printable += "\\x";
      printable += kHex[c >> 4];
      printable += kHex[c & 15];
    } else {
      printable += static_cast<char>(c);
    }
  }
  return printable;
}

}  // namespace vengine

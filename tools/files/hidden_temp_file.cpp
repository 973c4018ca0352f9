#include "tools/files/hidden_temp_file.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tool_files {

namespace {

constexpr char kMark[] = ".snow-";
constexpr size_t kRandomPart = 6;  // mkstemp's XXXXXX

// When process pid started, in clock ticks since boot (the 22nd field of
// /proc/PID/stat); 0 where that cannot be read.
uint64_t StartTicksOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return 0;
  // The command name (field 2) is in parentheses and may hold anything,
  // spaces and ')' included: the fields after it follow the last ')'.
  const size_t nameEnd = line.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(line.substr(nameEnd + 1));
  std::string field;
  for (int number = 3; fields >> field; ++number) {
    if (number == 22) return std::strtoull(field.c_str(), nullptr, 10);
  }
  return 0;
}

uint64_t OwnStartTicks() {
  static const uint64_t ticks = StartTicksOf(::getpid());
  return ticks;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

int CreateHiddenTempFile(const std::string& targetPath, std::string* tempPath, std::string* error) {
  const std::filesystem::path target(targetPath);
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  const std::string writer = std::to_string(::getpid()) + "-" + std::to_string(OwnStartTicks());
  std::string pattern = (folder / ("." + target.filename().string() + kMark + writer + ".XXXXXX")).string();
  const int fd = mkstemp(pattern.data());
  if (fd < 0) {
    *error = std::strerror(errno);
    return -1;
  }
  // mkstemp makes the file 0600; a plain new file gets 0666 less umask.
  const mode_t mask = umask(0);
  umask(mask);
  if (fchmod(fd, static_cast<mode_t>(0666 & ~mask)) != 0) {
    *error = std::strerror(errno);
    ::close(fd);
    std::remove(pattern.c_str());
    return -1;
  }
  *tempPath = pattern;
  return fd;
}

bool WriteAll(int fd, const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    const ssize_t wrote = ::write(fd, bytes + done, size - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

bool WriteHiddenTempFile(const std::string& targetPath, const void* data, size_t size, std::string* tempPath,
                         std::string* error) {
  std::string made;
  const int fd = CreateHiddenTempFile(targetPath, &made, error);
  if (fd < 0) return false;
  const bool written = WriteAll(fd, data, size);
  const std::string writeError = written ? std::string() : std::strerror(errno);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    *error = written ? std::strerror(errno) : writeError;
    std::remove(made.c_str());
    return false;
  }
  *tempPath = made;
  return true;
}

bool PlaceTempFile(const std::string& tempPath, const std::string& targetPath, std::string* error) {
  if (std::rename(tempPath.c_str(), targetPath.c_str()) == 0) return true;
  *error = std::strerror(errno);
  std::remove(tempPath.c_str());
  return false;
}

std::optional<TempFileWriter> ParseTempFileName(const std::string& fileName) {
  // "." NAME ".snow-" PID "-" START "." XXXXXX
  if (fileName.size() < 1 + 1 + sizeof kMark - 1 + 3 + 1 + kRandomPart || fileName[0] != '.') return std::nullopt;
  const size_t randomDot = fileName.size() - kRandomPart - 1;
  if (fileName[randomDot] != '.') return std::nullopt;
  const size_t mark = fileName.rfind(kMark, randomDot);
  if (mark == std::string::npos || mark < 2) return std::nullopt;
  const std::string writer = fileName.substr(mark + sizeof kMark - 1, randomDot - mark - (sizeof kMark - 1));
  const size_t dash = writer.find('-');
  if (dash == std::string::npos || !AllDigits(writer.substr(0, dash)) || !AllDigits(writer.substr(dash + 1)))
    return std::nullopt;
  TempFileWriter parsed;
  parsed.targetName = fileName.substr(1, mark - 1);
  const long long pid = std::strtoll(writer.substr(0, dash).c_str(), nullptr, 10);
  if (pid <= 0 || pid > 0x7fffffff) return std::nullopt;
  parsed.pid = static_cast<pid_t>(pid);
  parsed.startTicks = std::strtoull(writer.substr(dash + 1).c_str(), nullptr, 10);
  return parsed;
}

bool WriterIsGone(const TempFileWriter& writer) {
  if (::kill(writer.pid, 0) != 0 && errno == ESRCH) return true;
  // The id is taken: by the writer, or by a later process that was given
  // the same id. Only a start time that is known on both sides and differs
  // tells the second case; otherwise the file is kept.
  if (writer.startTicks == 0) return false;
  const uint64_t now = StartTicksOf(writer.pid);
  return now != 0 && now != writer.startTicks;
}

std::vector<std::string> RemoveLeftoversOfGoneWriters(const std::string& folder,
                                                      const std::function<bool(const std::string&)>& wanted) {
  std::vector<std::string> removed;
  std::error_code ec;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(folder.empty() ? "." : folder, ec)) {
    const std::string name = entry.path().filename().string();
    const std::optional<TempFileWriter> writer = ParseTempFileName(name);
    if (!writer || !wanted(writer->targetName) || !WriterIsGone(*writer)) continue;
    std::error_code ignored;
    if (entry.is_regular_file(ignored) && std::filesystem::remove(entry.path(), ignored)) removed.push_back(name);
  }
  std::sort(removed.begin(), removed.end());
  return removed;
}

std::string LeftoversNote(const std::vector<std::string>& removed, const std::string& folder) {
  if (removed.empty()) return std::string();
  std::string note = "removed " + std::to_string(removed.size()) +
                     (removed.size() == 1 ? " temporary file" : " temporary files") + " left in " +
                     (folder.empty() ? std::string(".") : folder) + " by " +
                     (removed.size() == 1 ? "a writer that is" : "writers that are") + " gone (";
  const size_t shown = std::min<size_t>(removed.size(), 3);
  for (size_t i = 0; i < shown; ++i) note += (i > 0 ? ", " : "") + removed[i];
  if (removed.size() > shown) note += ", …";
  return note + ")";
}

}  // namespace tool_files

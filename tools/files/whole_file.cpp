#include "tools/files/whole_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tool_files {

namespace {

WholeFile Fault(ReadFault fault, std::string reason) {
  WholeFile file;
  file.fault = fault;
  file.reason = std::move(reason);
  return file;
}

}  // namespace

WholeFile ReadWholeFile(const std::string& path, size_t maxBytes) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fault(ReadFault::CannotOpen, std::strerror(errno));
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const std::string reason = std::strerror(errno);
      ::close(fd);
      return Fault(ReadFault::CannotRead, reason);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > maxBytes) {
      ::close(fd);
      return Fault(ReadFault::TooLarge, "");
    }
  }
  ::close(fd);
  WholeFile file;
  file.bytes = std::move(bytes);
  return file;
}

}  // namespace tool_files

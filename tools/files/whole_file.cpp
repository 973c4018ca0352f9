#include "tools/files/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tool_files {

const char kNotARegularFile[] = "not a regular file (a device, a FIFO or a socket)";

namespace {

WholeFile Fault(ReadFault fault, std::string reason) {
  WholeFile file;
  file.fault = fault;
  file.reason = std::move(reason);
  return file;
}

}  // namespace

WholeFile ReadWholeFile(const std::string& path, size_t maxBytes) {
  // O_NONBLOCK keeps open() from waiting for a FIFO's writer; a device or
  // a socket is refused too. A folder opens and its read then fails, as
  // it always did.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Fault(ReadFault::CannotOpen, std::strerror(errno));
  struct stat info {};
  const bool statted = ::fstat(fd, &info) == 0;
  if (!statted || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
    const std::string reason = statted ? kNotARegularFile : std::strerror(errno);
    ::close(fd);
    return Fault(ReadFault::CannotOpen, reason);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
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

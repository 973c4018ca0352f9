#include "engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace vengine {

const char kNotARegularFile[] = "not a regular file (a folder, a device, a FIFO or a socket)";

std::FILE* OpenRegularFile(const std::string& path, std::string* why) {
#ifdef _WIN32
  // Windows has no FIFOs in the file system: a plain open cannot wait.
  struct _stat64 info {};
  if (::_stat64(path.c_str(), &info) == 0 && (info.st_mode & _S_IFMT) != _S_IFREG) {
    *why = kNotARegularFile;
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) *why = std::strerror(errno);
  return file;
#else
  // O_NONBLOCK keeps open() from waiting for a FIFO's writer; the type is
  // then read from what was opened, so no rename in between can swap it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *why = std::strerror(errno);
    return nullptr;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    *why = S_ISREG(info.st_mode) ? std::strerror(errno) : kNotARegularFile;
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    *why = std::strerror(errno);
    ::close(fd);
  }
  return file;
#endif
}

}  // namespace vengine

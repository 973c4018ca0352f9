#include "tools/preview/tuning/scene_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "tools/files/hidden_temp_file.h"
#include "tools/files/whole_file.h"

namespace preview {

namespace {

std::string Reason() { return std::strerror(errno); }

// The file that a save replaces: a link is followed, so that the link
// stays and its target gets the new text.
std::string ResolvedTarget(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  return path;
}

// Whether the file is the one stat saw before: the same inode, size and
// modification time.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

bool OwnerMayNotWrite(mode_t mode) { return (mode & S_IWUSR) == 0; }

const char kChangedOnDisk[] =
    " has changed on disk since it was read; reload it (the edits here are then lost) or save them by hand";

// Whether the file still holds expectedOnDisk and is the file stat saw
// before (afterRead: what stat sees once it is read); false with the
// message otherwise. A file longer than the text expected has changed: it
// is read no further than that.
bool StillAsRead(const std::string& path, const std::string& target, const std::string& expectedOnDisk,
                 const struct stat& before, struct stat* afterRead, std::string* error) {
  const tool_files::WholeFile onDisk = tool_files::ReadWholeFile(target, expectedOnDisk.size());
  if (onDisk.fault == tool_files::ReadFault::CannotOpen || onDisk.fault == tool_files::ReadFault::CannotRead) {
    *error = std::string("cannot save: cannot ") + (onDisk.fault == tool_files::ReadFault::CannotOpen ? "open " : "read ") +
             target + ": " + onDisk.reason;
    return false;
  }
  if (!onDisk.bytes || *onDisk.bytes != expectedOnDisk || ::stat(target.c_str(), afterRead) != 0 ||
      !SameFile(before, *afterRead)) {
    *error = "not saved: " + path + kChangedOnDisk;
    return false;
  }
  return true;
}

}  // namespace

bool IsReadOnlyForItsOwner(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && OwnerMayNotWrite(info.st_mode);
}

bool SaveSceneText(const std::string& path, const std::string& expectedOnDisk, const std::string& newText,
                   std::string* error, const SaveOptions& options, std::string* note) {
  const std::string target = ResolvedTarget(path);
  struct stat before {};
  if (::stat(target.c_str(), &before) != 0) {
    *error = "cannot save " + path + ": it is no longer there (" + Reason() + "); nothing was written";
    return false;
  }
  if (!S_ISREG(before.st_mode)) {
    *error = "cannot save " + path + ": not a regular file";
    return false;
  }
  if (OwnerMayNotWrite(before.st_mode) && !options.evenIfReadOnly) {
    *error = "not saved: " + path + " is read-only (mode " + ModeText(before.st_mode) +
             "); make it writable, or save it anyway";
    return false;
  }
  struct stat afterRead {};
  if (!StillAsRead(path, target, expectedOnDisk, before, &afterRead, error)) return false;

  const std::filesystem::path targetPath(target);
  const std::string folderName = targetPath.parent_path().string();
  const std::string fileName = targetPath.filename().string();
  const std::string removed = tool_files::LeftoversNote(
      tool_files::RemoveLeftoversOfGoneWriters(folderName, [&](const std::string& name) { return name == fileName; }),
      folderName.empty() ? "." : folderName);
  if (note != nullptr) *note = removed;
  std::string temporary, why;
  const int fd = tool_files::CreateHiddenTempFile(target, &temporary, &why);
  if (fd < 0) {
    *error = "cannot save " + path + ": cannot make a temporary file beside it: " + why;
    return false;
  }
  auto fail = [&](const std::string& what) {
    *error = "cannot save " + path + ": " + what + ": " + Reason() + "; the file is unchanged";
    ::close(fd);
    ::unlink(temporary.c_str());
    return false;
  };
  if (!tool_files::WriteAll(fd, newText.data(), newText.size())) return fail("cannot write the temporary file");
  // The new file gets the old one's permissions and, where we may, its
  // owner, in place of a new file's.
  if (::fchmod(fd, before.st_mode & 07777) != 0) return fail("cannot set the permissions");
  if (before.st_uid != ::geteuid() || before.st_gid != ::getegid()) {
    [[maybe_unused]] const int ignored = ::fchown(fd, before.st_uid, before.st_gid);
  }
  if (::fsync(fd) != 0) return fail("cannot flush the temporary file to disk");
  if (::close(fd) != 0) {
    *error = "cannot save " + path + ": cannot close the temporary file: " + Reason() + "; the file is unchanged";
    ::unlink(temporary.c_str());
    return false;
  }
  if (options.beforeRename) options.beforeRename();
  struct stat last {};
  if (::stat(target.c_str(), &last) != 0 || !SameFile(afterRead, last)) {
    *error = "not saved: " + path + kChangedOnDisk;
    ::unlink(temporary.c_str());
    return false;
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    *error = "cannot save " + path + ": cannot rename the temporary file over it: " + Reason() +
             "; the file is unchanged";
    ::unlink(temporary.c_str());
    return false;
  }
  // The rename itself is on disk once the folder is.
  const int folder = ::open(targetPath.parent_path().empty() ? "." : targetPath.parent_path().c_str(),
                            O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

}  // namespace preview

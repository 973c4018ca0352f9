// The module's file modes. Emscripten starts a module with a umask of 0777
// that its own file system never applies (FS.writeFile makes 0666 files),
// while the tools' hidden temporary files take their mode from the umask as
// a plain new file does (tool_files::CreateHiddenTempFile): under that mask
// they would come out with no permissions at all, and Emscripten's checks
// would refuse to read them back, to the packer's --check and a preset's
// second look at the images it copied alike. Every module the page starts
// (the scene's worker and the pack worker run the same one) clears the
// mask when it is made, so the tools' files get the modes of the module's
// other files.
#include <sys/stat.h>

namespace {

const bool kMaskCleared = [] {
  ::umask(0);
  return true;
}();

}  // namespace

// The hidden file that an output of a run (run.gif, the video) is written
// to before it is renamed into place: ".NAME.XXXXXX" in the target's own
// folder, so that the rename stays on one file system, with the permissions
// that the run's other new files get.
#ifndef SNOW_PREVIEW_HIDDEN_TEMP_FILE_H
#define SNOW_PREVIEW_HIDDEN_TEMP_FILE_H

#include <string>

namespace preview {

// An open descriptor of the new file, its name in tempPath; -1 with the
// reason (errno's text) in error.
int CreateHiddenTempFile(const std::string& targetPath, std::string* tempPath, std::string* error);

}  // namespace preview

#endif

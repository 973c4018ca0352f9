// Opening a file for reading only when it is a regular file, without ever
// blocking: a FIFO or a device where an image or a scene is looked up
// would otherwise hold the reader in open() until someone writes to it.
#ifndef SNOW_ENGINE_REGULAR_FILE_H
#define SNOW_ENGINE_REGULAR_FILE_H

#include <cstdio>
#include <string>

namespace vengine {

// The reason OpenRegularFile gives for a path that exists but is no
// regular file (a folder, a FIFO, a device or a socket).
extern const char kNotARegularFile[];

// The file open for reading ("rb"), or null with the reason in why: the
// system's (strerror) or kNotARegularFile. The open itself does not wait
// for a FIFO's writer, and reads from the returned file block as for any
// regular file.
std::FILE* OpenRegularFile(const std::string& path, std::string* why);

}  // namespace vengine

#endif

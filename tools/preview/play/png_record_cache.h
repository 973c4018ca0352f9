// Image records packed from PNG files, kept for as long as the file stays
// as it was.
//
// A replay after each change of a value builds a new engine, whose archive
// would decode every PNG that the scene loads and pack it into a record
// again: a fifth of the time of a short replay. Packing is a function of
// the file's bytes, so a record made before serves as long as the file's
// identity (device, inode, size, modification time) is the same.
#ifndef SNOW_PREVIEW_PLAY_PNG_RECORD_CACHE_H
#define SNOW_PREVIEW_PLAY_PNG_RECORD_CACHE_H

#include "engine/image_archive.h"

namespace preview {

// What vengine::AddPngImages does, through the cache.
void AddCachedPngImages(vengine::ImageArchive& archive);

}  // namespace preview

#endif

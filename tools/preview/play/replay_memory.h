// Each replay builds a new player (the engine's surfaces, the filter's
// overlay and coverage map, a checkpoint's copies: about 100 MiB for a
// 1920 x 1080 scene) and frees the last one's. Left to itself, glibc's
// allocator gives blocks of that size back to the system on free and takes
// them anew on the next replay, so every change in the window paid about
// 27,000 page faults before its first frame. The previewer keeps freed
// memory for the next replay instead: its peak stays what one replay and
// the checkpoints need, and memory no replay uses any more is not kept
// past the next one's allocations.
#ifndef SNOW_PREVIEW_PLAY_REPLAY_MEMORY_H
#define SNOW_PREVIEW_PLAY_REPLAY_MEMORY_H

namespace preview {

// Blocks up to 32 MiB (a surface, a checkpoint's copies) come from the
// heap, and the heap is not trimmed below 1 GiB; larger blocks are mapped
// and returned as before. Once per process, before the first replay; a
// no-op where the C library is not glibc (the page's allocator keeps
// memory anyway).
void KeepFreedMemoryForReplays();

}  // namespace preview

#endif

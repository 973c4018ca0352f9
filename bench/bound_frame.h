// The memory-bound floor of a frame: what no frame of the same scene can
// do with less memory traffic. memcpy of the distinct 8-pixel blocks that
// the next restore pass copies (each block once, in runs along the rows),
// then a read-modify-write of every flake's pixel rows and a read of the
// coverage words under them, as the next update pass reads and writes
// them. It computes nothing that a frame computes.
#ifndef SNOW_BENCH_BOUND_FRAME_H
#define SNOW_BENCH_BOUND_FRAME_H

#include <cstdint>
#include <vector>

namespace snowbench {

class BoundFrame {
 public:
  // Takes the places from the filter's flakes as they are now.
  BoundFrame();
  // One frame's traffic; returns a value that depends on what was read.
  uint32_t Run() const;
  int64_t RestoredBytes() const { return restoredBytes_; }

 private:
  struct Span {
    int32_t x, y, pixels;
  };
  std::vector<Span> restoreRuns_;
  std::vector<Span> flakeRows_;
  int64_t restoredBytes_ = 0;
};

}  // namespace snowbench

#endif

// A frame done the naive way, as the reference that RunFrame is timed
// against: the whole screen is copied into the overlay, then every flake
// is updated and drawn exactly as RunFrame does it, then the overlay is
// presented.
#ifndef SNOW_BENCH_NAIVE_FRAME_H
#define SNOW_BENCH_NAIVE_FRAME_H

namespace snowbench {

void NaiveFrame();

}  // namespace snowbench

#endif

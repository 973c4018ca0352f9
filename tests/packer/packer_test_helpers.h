// Shared by the packer's tests: a run of the packer with its output caught,
// and the alpha that the record's code should hold for a given value,
// worked out from the filter's own ramp rather than the packer's encoder.
#ifndef SNOW_TESTS_PACKER_PACKER_TEST_HELPERS_H
#define SNOW_TESTS_PACKER_PACKER_TEST_HELPERS_H

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "layers/alpha_image.h"
#include "png_samples.h"
#include "tools/packer/pack_run.h"

struct PackerRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline PackerRun RunPackerCaptured(const std::vector<std::string>& args) {
  std::ostringstream out;
  std::ostringstream err;
  PackerRun run;
  run.exitCode = packer::RunPacker(args, out, err);
  run.out = out.str();
  run.err = err.str();
  return run;
}

// A run of the snow-pack program itself, as a user runs it.
struct ProgramRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

inline std::string ShellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

inline std::string ReadText(const std::string& path) {
  const std::vector<uint8_t> bytes = png_samples::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Runs the program with the arguments, in workingFolder when one is given;
// its output streams go to files in a folder of their own.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const std::string& workingFolder = "") {
  png_samples::TempFolder streams;
  std::string command = workingFolder.empty() ? "" : "cd " + ShellQuoted(workingFolder) + " && ";
  command += ShellQuoted(SNOW_PACK_PROGRAM);
  for (const std::string& arg : args) command += " " + ShellQuoted(arg);
  command += " >" + ShellQuoted(streams.File("out")) + " 2>" + ShellQuoted(streams.File("err"));
  const int status = std::system(command.c_str());
  ProgramRun run;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = ReadText(streams.File("out"));
  run.err = ReadText(streams.File("err"));
  return run;
}

// The nearest of 0, 255 and the ramp's levels; on a tie the lower one.
inline uint8_t NearestCodedAlpha(uint8_t alpha) {
  int best = 0;
  auto consider = [&](int level) {
    const int distance = std::abs(level - alpha);
    const int bestDistance = std::abs(best - alpha);
    if (distance < bestDistance || (distance == bestDistance && level < best)) best = level;
  };
  consider(255);
  for (uint8_t level : AlphaRamp) consider(level);
  return static_cast<uint8_t>(best);
}

inline std::vector<uint8_t> NearestCodedAlpha(const std::vector<uint8_t>& alpha) {
  std::vector<uint8_t> coded;
  for (uint8_t a : alpha) coded.push_back(NearestCodedAlpha(a));
  return coded;
}

#endif

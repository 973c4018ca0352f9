// The filter is standard C++17 plus a few GCC extensions, which Clang
// shares: __builtin_ctz, function target attributes (per-function
// instruction sets), symbol visibility, <cpuid.h> and inline assembly in
// AT&T syntax. Any other compiler stops here rather than miscompiling.
#ifndef SNOW_PLUGIN_COMPILER_H
#define SNOW_PLUGIN_COMPILER_H

#if !defined(__GNUC__)
#error "snow needs GCC or Clang (GNU extensions: __builtin_ctz, target attributes, AT&T inline assembly)"
#endif

#endif

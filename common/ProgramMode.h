// The modes a program offers for a pass, and the one conversion to what the library knows.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/interface/VornelProtocol.h"

namespace vornel::common {

// Fast and depth are the library's own modes; intelligent chooses one of them from the history;
// analyse-only makes no defragmentation; none: no mode chosen yet.
enum class ProgramMode : std::int32_t { Fast = 0, Depth = 1, Intelligent = 2, AnalyzeOnly = 3, None = 255 };

// The library's mode for fast and depth; nothing for every other mode, which the library must
// never be handed (intelligent is decided first, see DecideIntelligentMode).
constexpr std::optional<LibraryMode> ToLibraryMode(ProgramMode mode) {
  switch (mode) {
    case ProgramMode::Fast:
      return LibraryMode::Fast;
    case ProgramMode::Depth:
      return LibraryMode::Depth;
    default:
      return std::nullopt;
  }
}

constexpr ProgramMode ToProgramMode(LibraryMode mode) {
  return mode == LibraryMode::Fast ? ProgramMode::Fast : ProgramMode::Depth;
}

// Whether a pass in this mode defragments (fast, depth or intelligent).
constexpr bool Defragments(ProgramMode mode) {
  return mode == ProgramMode::Fast || mode == ProgramMode::Depth || mode == ProgramMode::Intelligent;
}

}  // namespace vornel::common

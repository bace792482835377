// The one-line status of a run, built from a snapshot of what the library reported. Text only:
// the display decides where and how often it goes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/RunState.h"

namespace vornel::cli {

struct StatusTimes {
  int64_t elapsedSeconds = 0;
  std::optional<int64_t> remainingMinutes;  // the program's estimate, when it has one
  bool largeFile = false;                   // the same file for a whole timer period
};

// "Analysing", "Stage 2 of 4: optimize file fragments", ...
std::string PhaseText(const RunSnapshot& snapshot);

// The phase's percentage: counting has none (-1); the analysis is analysed / counted; a stage is
// the library's own progress of the stage.
int PercentOf(const RunSnapshot& snapshot);

// "01:02:03"
std::string ClockText(int64_t seconds);

// Keeps a path within `columns` characters (UTF-8 aware) by replacing its middle with "...",
// keeping the drive and as much of the file name as fits.
std::string ShortenMiddle(const std::string& text, size_t columns);

// The whole line, at most `columns` characters wide (the file name is shortened to fit).
std::string StatusLineText(const RunSnapshot& snapshot, const StatusTimes& times, size_t columns);

// Display width of UTF-8 text in characters.
size_t TextColumns(const std::string& text);

}  // namespace vornel::cli

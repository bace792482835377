// The command line's options, defined once: the parser reads them and --help is written from them,
// so the two never disagree. Only tools/CliOptions.cpp and tools/UsageText.cpp include this file.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace vornel::cli {

// What the words of the command line say before any of it is checked.
struct RawArguments {
  std::vector<std::string> words;  // the command, then its targets (schedule: the repetition first)
  std::string mode;
  std::vector<std::string> drives;
  std::string drivesFolder;
  std::string historyFile;
  std::string reportFile;
  std::string at;
  std::vector<std::string> excludes;
  std::vector<std::string> excludeFiles;
  std::string skipFragmentsOver;
  std::string timeLimit;
  std::string ifFragmentedAbove;
  bool map = false;
  bool animate = false;
  bool quiet = false;
  bool json = false;
  bool powerOff = false;
  bool force = false;
  bool dryRun = false;
  bool remove = false;
  bool show = false;
  bool help = false;
  bool version = false;
};

// Defines every option on `app`, bound to `raw`, in the order --help lists them.
void DefineOptions(CLI::App& app, RawArguments& raw);

// The options that describe a pass a scheduled task cannot carry (it mounts drives/ beside the
// program, writes no report and never powers off), in the order they are named in a refusal.
const std::vector<std::string>& PassOnlyOptions();

}  // namespace vornel::cli

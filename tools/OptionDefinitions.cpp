/*
 * Registers every command-line option on a CLI11 app, each bound to a field of RawArguments.
 * Values such as mode, sizes, durations and percentages are stored as the raw text typed, and the
 * flags are stored as bools. The help strings given here are the descriptions --help lists, in
 * this order. PassOnlyOptions names the options a scheduled task refuses.
 */
#include "tools/OptionDefinitions.h"

namespace vornel::cli {

void DefineOptions(CLI::App& app, RawArguments& raw) {
  // The program answers --help with its own text and refuses nothing quietly: unknown options are
  // kept aside and named in the error.
  app.set_help_flag();
  // Unrecognised arguments are kept by the app instead of making the parse fail.
  app.allow_extras();
  // A positional vector: it collects every word that is not an option, the command first.
  app.add_option("words", raw.words, "the command and its targets");

  // Stored as typed; nothing here restricts it to the three names.
  app.add_option("--mode", raw.mode, "fast, depth (the default) or intelligent; defrag and schedule")
      ->type_name("MODE");
  // One value per --drive: a vector option would otherwise swallow the targets after it.
  app.add_option("--drive", raw.drives, "mount the image or device PATH at X: (repeatable); only these are mounted")
      ->type_name("X:=PATH")
      ->allow_extra_args(false);
  app.add_option("--drives", raw.drivesFolder, "mount the X.img files of FOLDER instead of the drives folder")
      ->type_name("FOLDER");
  // The help text states the default file name; the option itself has no default and leaves
  // historyFile empty when not given.
  app.add_option("--history", raw.historyFile,
                 "the pass history (default: VLD_INFO.data in the data folder); defrag appends a line to it and "
                 "the intelligent mode reads its last line")
      ->type_name("FILE");
  app.add_flag("--map", raw.map, "show the cluster map after the analysis and after the pass");
  app.add_flag("--animate", raw.animate,
               "keep the library's pauses that pace the desktop program's live map (about 50 ms a map cell); "
               "without it the pass runs at full speed");
  app.add_option("--report", raw.reportFile,
                 "write a self-contained HTML report: moved files and their fragments before and after the pass")
      ->type_name("FILE");
  // Each --exclude takes exactly one pattern because extra arguments are disallowed, so any words
  // after it stay positional targets.
  app.add_option("--exclude", raw.excludes,
                 "defrag: never move the files PATTERN names (repeatable); they are analysed and reported, "
                 "and count as excluded, not as failed moves. '*' and '?' match within a name, '/' may stand "
                 "for '\\'; E:\\Photos\\*.raw starts at the volume's root, *.iso or Games\\saves match at "
                 "any depth; a folder holds back everything in it")
      ->type_name("PATTERN")
      ->allow_extra_args(false);
  app.add_option("--exclude-from", raw.excludeFiles,
                 "defrag: one PATTERN a line from FILE, as --exclude (empty lines and lines starting with # "
                 "are skipped; repeatable)")
      ->type_name("FILE")
      ->allow_extra_args(false);
  app.add_flag("--dry-run", raw.dryRun,
               "defrag: run the same pass on a copy of the volumes' layout held in memory and report exactly "
               "what it would move, in its order, in the same report formats; nothing is written to the "
               "volumes, and no line to the history");
  // Stored as text; the K, M, G and T units in the help are powers of 1024, so 64M means 64 ×
  // 1048576 bytes.
  app.add_option("--skip-fragments-over", raw.skipFragmentsOver,
                 "defrag and schedule: leave as it is every file whose fragments each hold at least SIZE "
                 "(64M, 1G; K, M, G and T are powers of 1024); it is analysed and reported, and counts as "
                 "skipped, not as a failed move. A fragment is a run of clusters that follow each other")
      ->type_name("SIZE");
  app.add_option("--time-limit", raw.timeLimit,
                 "defrag and schedule: stop the pass after the move in progress once DURATION (30m, 2h, 1h30m) "
                 "has passed, as Ctrl-C does (exit status 1, and the report says so); nothing is kept for "
                 "later: the next pass starts from the volume as it then stands")
      ->type_name("DURATION");
  // The share compared is fragmented files over all analysed files, folders not counted: 30
  // fragmented of 200 gives 15 percent, which is not above a PCT of 15.
  app.add_option("--if-fragmented-above", raw.ifFragmentedAbove,
                 "defrag and schedule: analyse first, and defragment only when more than PCT percent of the "
                 "targets' files are fragmented (the files the analysis found fragmented over all the files it "
                 "analysed, folders not counted); the decision is printed either way (a scheduled run's goes "
                 "to the journal)")
      ->type_name("PCT");
  app.add_flag("--power-off", raw.powerOff,
               "defrag: when the pass ends without being stopped, ask the system (logind) to power the machine off");
  app.add_flag("--force", raw.force,
               "defrag: defragment a volume on a solid-state drive all the same (see above; without it such a "
               "pass is refused); schedule: the scheduled pass gets it too");
  // The quoted date and time shown in the help must reach the program as one word, hence the
  // quotes in type_name.
  app.add_option("--at", raw.at, "schedule: the first start, as \"2027-03-01 02:30\"")->type_name("\"DATE TIME\"");
  app.add_flag("--remove", raw.remove, "schedule: end the scheduled defragmentation");
  app.add_flag("--show", raw.show, "schedule: print the scheduled defragmentation");
  app.add_flag("--json", raw.json, "print one JSON object with the results instead of the text report");
  app.add_flag("-q,--quiet", raw.quiet, "no progress, only the result");
  app.add_flag("-h,--help", raw.help, "this text");
  app.add_flag("--version", raw.version, "the program's version");
}

// A function-local static, built on the first call, so the returned reference stays valid for the
// program's lifetime.
const std::vector<std::string>& PassOnlyOptions() {
  static const std::vector<std::string> names = {"--drive",   "--drives",       "--history", "--report",
                                                 "--map",     "--animate",      "--json",    "--power-off",
                                                 "--exclude", "--exclude-from", "--dry-run"};
  return names;
}

}  // namespace vornel::cli

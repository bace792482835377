#include "tools/UsageText.h"

#include "tools/OptionDefinitions.h"

namespace vornel::cli {

namespace {

constexpr const char* kHead = R"(NAME
    vornel - analyse and defragment FAT, exFAT and NTFS volumes from the command line

SYNOPSIS
    vornel analyze [OPTIONS] TARGET...
    vornel defrag [--mode fast|depth|intelligent] [OPTIONS] TARGET...
    vornel volumes [OPTIONS]
    vornel schedule daily|weekly|monthly [--at "YYYY-MM-DD HH:MM"] [--mode MODE]
                    [--if-fragmented-above PCT] [--time-limit DURATION]
                    [--skip-fragments-over SIZE] TARGET...
    vornel schedule --remove | --show

DESCRIPTION
    A TARGET is a volume (C:), a folder (C:\Games\) or a file (C:\Games\save.dat) on a mounted
    volume; '/' may stand for '\'. analyze counts and analyses the targets' files and shows how
    fragmented they are. defrag analyses them and then moves their clusters: fast combines the
    fragments of each fragmented file; depth also moves files forward towards the start of the
    volume; intelligent chooses between the two from the last pass in the history file (depth
    when there is none, when it is 30 days old or more, or when the volumes or the fragmentation
    grew). volumes lists every mounted volume, at every letter (A: too, which the desktop
    program leaves out of its list), with the kind of disk under it: SSD, disk, image (an image
    file) or unknown. A device is asked of the system (its seek penalty on Windows, the kernel's
    rotational flag on Linux). defrag refuses a volume on an SSD unless --force is given: it has
    no seek time to save, so defragmenting gains nothing there, and every move wears its flash.

    Volumes are FAT12/16/32, exFAT and NTFS file systems in image files or on unmounted block
    devices, mounted at drive letters: every file named X.img (X a letter) in the drives folder,
    or the images given with --drive. The drives folder and the history VLD_INFO.data are beside the
    program when a file vornel-portable.txt is there (a build folder, the portable zip), else in
    the user's data folder ($XDG_DATA_HOME/vornel, by default ~/.local/share/vornel; on Windows
    %LOCALAPPDATA%\Vornel); `vornel volumes` shows where.

    schedule has the system run `vornel defrag --quiet --mode MODE -- TARGET...` (with --force,
    --skip-fragments-over, --time-limit and --if-fragmented-above when given) daily, weekly
    (on the start's weekday) or monthly (on the start's day of the month, or on the last day of
    a month too short for it), from the start given with --at (default: now) on, never before
    it; a run missed while the machine was off happens at the next start. It is a systemd user
    timer, vornel-defrag.timer, beside vornel-defrag.service in ~/.config/systemd/user (on
    Windows the Task Scheduler's task vornel-defrag); it replaces only an earlier schedule of
    vornel's own, never the desktop program's. --remove ends it, --show prints it. The
    scheduled run mounts the images of the drives folder, and its report goes to the user's
    journal.

)";

constexpr const char* kAfterOptions = R"(
    While it works, a status line shows the stage, the progress, the files counted, analysed
    and moved, the current file, the elapsed time and an estimate of the time left. Ctrl-C asks
    the pass to stop after the move in progress; the run then ends normally and reports what was
    done (a second Ctrl-C is ignored). SIGTERM and SIGHUP (the terminal closed) do the same.
    When moves fail, the end of the pass shows the first failure's reason for each volume.

)";

constexpr const char* kTail = R"(EXIT STATUS
    0  done
    1  stopped by Ctrl-C (or SIGTERM, or SIGHUP) or by --time-limit; everything moved so far is
       consistent
    2  bad usage, a target refused (not found, the same file twice), an image not mountable, a
       volume that may be analysed but not changed (damaged: repair it first, with fsck.fat or
       ntfsfix; read-only), or an output file (--history, --report) that is a mounted volume or
       the program itself, or defrag on a solid-state drive without --force
    3  moves were asked for and none could be made for a reason of the system (a full or
       read-only medium, an I/O error); the report says why
    4  the system refused: the scheduled task could not be made, removed or shown (no systemd
       user manager, say), or a pass that ended well could not power the machine off

EXAMPLES
    vornel volumes
    vornel defrag --mode depth --map C:
    vornel analyze --drive E:=/dev/sdb1 --json E:
    vornel defrag --drive D:=disk.img --report report.html D:\Photos\
    vornel defrag --power-off C:
    vornel defrag --skip-fragments-over 64M --time-limit 30m E:
    vornel schedule weekly --at "2027-03-01 02:30" C: D:\Games\
    vornel schedule weekly --if-fragmented-above 10 --time-limit 2h C:
)";

// The OPTIONS section's layout: names from the fifth column, descriptions from the 24th, lines of
// at most 100 columns.
constexpr size_t kNameIndent = 4;
constexpr size_t kDescriptionColumn = 23;
constexpr size_t kLineWidth = 100;

std::string OptionNames(const CLI::Option& option) {
  std::string names;
  for (const std::string& name : option.get_snames()) names += "-" + name + ", ";
  for (const std::string& name : option.get_lnames()) names += "--" + name + ", ";
  names.resize(names.size() - 2);
  if (option.get_expected_min() > 0) names += " " + option.get_type_name();
  return names;
}

// The description in words, each line but the first indented to the description column.
std::string Wrapped(const std::string& text) {
  std::string out, line;
  const size_t width = kLineWidth - kDescriptionColumn;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      out += line + "\n" + std::string(kDescriptionColumn, ' ');
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  return out + line + "\n";
}

}  // namespace

std::string OptionsText() {
  CLI::App app;
  RawArguments raw;
  DefineOptions(app, raw);
  std::string text;
  for (const CLI::Option* option : app.get_options()) {
    if (option->get_positional()) continue;
    std::string line = std::string(kNameIndent, ' ') + OptionNames(*option);
    if (line.size() + 1 > kDescriptionColumn)
      line += "\n" + std::string(kDescriptionColumn, ' ');
    else
      line.resize(kDescriptionColumn, ' ');
    text += line + Wrapped(option->get_description());
  }
  return text;
}

std::string UsageText() { return std::string(kHead) + "OPTIONS\n" + OptionsText() + kAfterOptions + kTail; }

}  // namespace vornel::cli

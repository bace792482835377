#include "tools/UsageText.h"

namespace vornel::cli {

const char* UsageText() {
  return R"(NAME
    vornel - analyse and defragment FAT volumes from the command line

SYNOPSIS
    vornel analyze [OPTIONS] TARGET...
    vornel defrag [--mode fast|depth|intelligent] [OPTIONS] TARGET...
    vornel volumes [OPTIONS]
    vornel schedule daily|weekly|monthly [--at "YYYY-MM-DD HH:MM"] [--mode MODE] TARGET...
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

    Volumes are FAT12/16/32 file systems in image files or on unmounted block devices, mounted at
    drive letters: every file named X.img (X a letter) in the folder drives/ beside the program,
    or the images given with --drive.

    schedule has the system run `vornel defrag --quiet --mode MODE -- TARGET...` daily, weekly
    (on the start's weekday) or monthly (on the start's day of the month, or on the last day of
    a month too short for it), from the start given with --at (default: now) on, never before
    it; a run missed while the machine was off happens at the next start. It is a systemd user
    timer, vornel-defrag.timer, beside vornel-defrag.service in ~/.config/systemd/user (on
    Windows the Task Scheduler's task vornel-defrag); it replaces only an earlier schedule of
    vornel's own, never the desktop program's. --remove ends it,
    --show prints it. The scheduled run mounts the images of drives/ beside the program, and
    its report goes to the user's journal.

OPTIONS
    --mode MODE        fast, depth (the default) or intelligent; defrag and schedule
    --drive X:=PATH    mount the image or device PATH at X: (repeatable); only these are mounted
    --drives FOLDER    mount the X.img files of FOLDER instead of drives/ beside the program
    --history FILE     the pass history (default: VLD_INFO.data beside the program); defrag
                       appends a line to it and the intelligent mode reads its last line
    --map              show the cluster map after the analysis and after the pass
    --animate          keep the library's pauses that pace the desktop program's live map
                       (about 50 ms a map cell); without it the pass runs at full speed
    --report FILE      write a self-contained HTML report: moved files and their fragments
                       before and after the pass
    --power-off        defrag: when the pass ends without being stopped, ask the system
                       (logind) to power the machine off
    --force            defrag: defragment a volume on a solid-state drive all the same (see
                       below; without it such a pass is refused); schedule: the scheduled
                       pass gets it too
    --at "DATE TIME"   schedule: the first start, as "2027-03-01 02:30"
    --remove, --show   schedule: end the scheduled defragmentation, or print it
    --json             print one JSON object with the results instead of the text report
    -q, --quiet        no progress, only the result
    -h, --help         this text
    --version          the program's version

    While it works, a status line shows the stage, the progress, the files counted, analysed
    and moved, the current file, the elapsed time and an estimate of the time left. Ctrl-C asks
    the pass to stop after the move in progress; the run then ends normally and reports what was
    done (a second Ctrl-C is ignored). SIGTERM and SIGHUP (the terminal closed) do the same.
    When moves fail, the end of the pass shows the first failure's reason for each volume.

EXIT STATUS
    0  done
    1  stopped by Ctrl-C (or SIGTERM, or SIGHUP); everything moved so far is consistent
    2  bad usage, a target refused (not found, the same file twice), an image not mountable, a
       volume that may be analysed but not changed (damaged: run fsck.fat first; read-only), or
       an output file (--history, --report) that is a mounted volume or the program itself, or
       defrag on a solid-state drive without --force
    4  the system refused: the scheduled task could not be made, removed or shown (no systemd
       user manager, say), or a pass that ended well could not power the machine off
    3  moves were asked for and none could be made for a reason of the system (a full or
       read-only medium, an I/O error); the report says why

EXAMPLES
    vornel volumes
    vornel defrag --mode depth --map C:
    vornel analyze --drive E:=/dev/sdb1 --json E:
    vornel defrag --drive D:=disk.img --report report.html D:\Photos\
    vornel defrag --power-off C:
    vornel schedule weekly --at "2027-03-01 02:30" C: D:\Games\
)";
}

}  // namespace vornel::cli

// Where the programs keep their files, for every way a program folder and an environment can
// meet: portable beside the programs, installed under the XDG folders (each variable set, unset,
// relative) or under %LOCALAPPDATA%, and the fallbacks when a login leaves variables out.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "common/ProgramPaths.h"
#include "tests/support/FatFixture.h"

namespace vornel::common {
namespace {

namespace fs = std::filesystem;

// Compared with forward slashes, so that a Windows row reads the same on either system.
std::string Slashes(const fs::path& path) {
  std::string text = path.string();
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

// One row of the table: what the resolver is given (system, marker, variables, passwordHome,
// userRuntime) and what it must answer (portable, data, settings, lock), compared after Slashes.
struct Case {
  const char* name;
  PathSystem system;
  // Whether the portable marker file is reported beside the program folder.
  bool marker;
  // The whole environment the variable lookup answers from; any name not in the map comes back as
  // an empty path.
  std::map<std::string, std::string> variables;
  // The home from the user's password entry, which the rows use once HOME is unset or not
  // absolute, as in the "/srv/u" row.
  const char* passwordHome;
  // The user's runtime folder known apart from XDG_RUNTIME_DIR: in the "su -" row it gives
  // "/run/user/7" when the variable is missing, and in the "every XDG variable set" row the
  // variable "/r" wins over it.
  const char* userRuntime;
  bool portable;
  const char* data;
  const char* settings;
  // The Windows rows expect "" here, since Slashes of an empty path is the empty string.
  const char* lock;
};

const Case kCases[] = {
    {"build folder: beside the program, lock in the runtime folder",
     PathSystem::Posix,
     true,
     {{"HOME", "/home/u"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
     "/home/u",
     "/run/user/7",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     "/run/user/7"},
    {"build folder without a runtime folder: the temporary one",
     PathSystem::Posix,
     true,
     {{"TMPDIR", "/var/tmp"}},
     "",
     "",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     "/var/tmp"},
    {"build folder, relative TMPDIR ignored",
     PathSystem::Posix,
     true,
     {{"TMPDIR", "tmp"}},
     "",
     "",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     "/tmp"},
    {"installed, every XDG variable set",
     PathSystem::Posix,
     false,
     {{"HOME", "/home/u"},
      {"XDG_DATA_HOME", "/d"},
      {"XDG_CONFIG_HOME", "/c"},
      {"XDG_CACHE_HOME", "/k"},
      {"XDG_RUNTIME_DIR", "/r"}},
     "/home/u",
     "/run/user/7",
     false,
     "/d/vornel",
     "/c/vornel",
     "/r"},
    {"installed, XDG unset: the defaults under HOME",
     PathSystem::Posix,
     false,
     {{"HOME", "/home/u"}, {"XDG_RUNTIME_DIR", "/run/user/7"}},
     "/home/u",
     "",
     false,
     "/home/u/.local/share/vornel",
     "/home/u/.config/vornel",
     "/run/user/7"},
    {"installed after su -: no runtime variable, the user's /run/user",
     PathSystem::Posix,
     false,
     {{"HOME", "/home/u"}},
     "/home/u",
     "/run/user/7",
     false,
     "/home/u/.local/share/vornel",
     "/home/u/.config/vornel",
     "/run/user/7"},
    {"installed, no runtime folder at all: the user's cache, never /tmp",
     PathSystem::Posix,
     false,
     {{"HOME", "/home/u"}},
     "/home/u",
     "",
     false,
     "/home/u/.local/share/vornel",
     "/home/u/.config/vornel",
     "/home/u/.cache/vornel"},
    {"installed, relative XDG values are ignored",
     PathSystem::Posix,
     false,
     {{"HOME", "/home/u"}, {"XDG_DATA_HOME", "d"}, {"XDG_CONFIG_HOME", "./c"}, {"XDG_RUNTIME_DIR", "r"}},
     "/home/u",
     "",
     false,
     "/home/u/.local/share/vornel",
     "/home/u/.config/vornel",
     "/home/u/.cache/vornel"},
    {"installed, HOME unset: the password entry's home",
     PathSystem::Posix,
     false,
     {},
     "/srv/u",
     "",
     false,
     "/srv/u/.local/share/vornel",
     "/srv/u/.config/vornel",
     "/srv/u/.cache/vornel"},
    {"installed, no home anywhere: beside the program",
     PathSystem::Posix,
     false,
     {{"HOME", "relative"}},
     "",
     "",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     "/tmp"},
    {"Windows portable folder",
     PathSystem::Windows,
     true,
     {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}},
     "",
     "",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     ""},
    {"Windows installed: %LOCALAPPDATA%",
     PathSystem::Windows,
     false,
     {{"LOCALAPPDATA", "C:\\Users\\u\\AppData\\Local"}},
     "",
     "",
     false,
     "C:/Users/u/AppData/Local/Vornel",
     "C:/Users/u/AppData/Local/Vornel",
     ""},
    {"Windows installed without LOCALAPPDATA: the profile's",
     PathSystem::Windows,
     false,
     {{"LOCALAPPDATA", "Local"}, {"USERPROFILE", "\\\\server\\u"}},
     "",
     "",
     false,
     "//server/u/AppData/Local/Vornel",
     "//server/u/AppData/Local/Vornel",
     ""},
    {"Windows installed, no user folder: beside the program",
     PathSystem::Windows,
     false,
     {{"USERPROFILE", "C:"}},
     "",
     "",
     true,
     "/opt/b/bin",
     "/opt/b/bin",
     ""},
};

// Runs every row of kCases through ResolveProgramPaths with the same program folder, so only the
// marker and the environment differ between rows.
TEST(ProgramPaths, EachLayoutPutsEveryFileWhereItBelongs) {
  for (const Case& c : kCases) {
    // A failed expectation names its row, since all rows share one test.
    SCOPED_TRACE(c.name);
    PathInputs inputs;
    inputs.system = c.system;
    // Every portable row expects exactly this folder for data and settings.
    inputs.programFolder = "/opt/b/bin";
    inputs.portableMarker = c.marker;
    // Captures the row by reference; this holds only because the lambda is used by the resolve
    // call in this same iteration.
    inputs.variable = [&c](const char* name) {
      const auto it = c.variables.find(name);
      return it == c.variables.end() ? fs::path() : fs::path(it->second);
    };
    inputs.passwordHome = c.passwordHome;
    inputs.userRuntimeFolder = c.userRuntime;
    const ProgramPaths paths = ResolveProgramPaths(inputs);
    EXPECT_EQ(paths.portable, c.portable);
    EXPECT_EQ(Slashes(paths.dataFolder), c.data);
    EXPECT_EQ(Slashes(paths.settingsFolder), c.settings);
    EXPECT_EQ(Slashes(paths.lockFolder), c.lock);
    // HistoryFile and DrivesFolder are derived from dataFolder, so checking them in every layout
    // shows they follow it wherever it lands.
    EXPECT_EQ(paths.HistoryFile(), paths.dataFolder / kHistoryFileName);
    EXPECT_EQ(paths.DrivesFolder(), paths.dataFolder / "drives");
  }
}

// The marker beside the program decides, whatever the environment holds; the folders of an
// installed layout are made for the user alone, and a portable one makes nothing.
TEST(ProgramPaths, TheMarkerDecidesAndInstalledFoldersAreMadeForTheUserAlone) {
  // Uses a real folder, since ProgramPathsFor looks for the marker on disk.
  const fs::path folder = vornel::testing::MakeTempFolder("program-paths");
  const fs::path program = folder / "bin";
  fs::create_directories(program);
  // No marker yet, so the layout is installed whatever the real environment holds.
  EXPECT_FALSE(ProgramPathsFor(program).portable);
  { std::ofstream(program / kPortableMarkerName) << "portable\n"; }
  const ProgramPaths portable = ProgramPathsFor(program);
  EXPECT_TRUE(portable.portable);
  // A portable layout keeps its data in the program folder itself.
  EXPECT_EQ(portable.dataFolder, program);

  // The installed layout is built by hand under the temporary folder, so MakeProgramFolders never
  // touches the real home.
  ProgramPaths installed;
  installed.portable = false;
  installed.dataFolder = folder / "data" / "vornel";
  installed.settingsFolder = folder / "config" / "vornel";
  installed.lockFolder = folder / "cache" / "vornel";
  std::string why;
  // On failure MakeProgramFolders returns false and leaves its reason in why.
  ASSERT_TRUE(MakeProgramFolders(installed, &why)) << why;
  for (const fs::path& made : {installed.dataFolder, installed.settingsFolder, installed.lockFolder}) {
    EXPECT_TRUE(fs::is_directory(made)) << made;
#ifndef _WIN32
    // Masking with perms::all keeps only the permission bits, which must equal owner_all (0700):
    // no bit for group or others. Windows is skipped, as its folders carry no such bits.
    EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
#endif
  }
  { std::ofstream(folder / "file") << "x"; }
  // "file" is a regular file, so its child "vornel" cannot be made and the call must fail with a
  // reason naming the path.
  installed.dataFolder = folder / "file" / "vornel";
  EXPECT_FALSE(MakeProgramFolders(installed, &why));
  EXPECT_NE(why.find("file"), std::string::npos) << why;
  // A copy of the portable layout with the same unmakeable data folder.
  ProgramPaths beside = portable;
  beside.dataFolder = folder / "file" / "vornel";
  EXPECT_TRUE(MakeProgramFolders(beside, &why));  // nothing is made beside a portable program
  // Removed by hand: MakeTempFolder's folder is not cleaned up by the test framework here.
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vornel::common

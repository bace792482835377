#include "common/ProgramPaths.h"

#include <system_error>

namespace vornel::common {

namespace fs = std::filesystem;

namespace {

// XDG asks relative values to be ignored; a Windows value must name a drive or a share. Checked on
// the text itself, so that the answer does not depend on the system the code runs on.
bool IsAbsoluteFor(PathSystem system, const fs::path& path) {
  const auto& text = path.native();
  if (system == PathSystem::Posix) return !text.empty() && text[0] == '/';
  const auto isSeparator = [](auto c) { return c == '\\' || c == '/'; };
  if (text.size() >= 2 && isSeparator(text[0]) && isSeparator(text[1])) return true;
  return text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
         text[1] == ':' && isSeparator(text[2]);
}

fs::path AbsoluteVariable(const PathInputs& inputs, const char* name) {
  const fs::path value = inputs.variable ? inputs.variable(name) : fs::path();
  return IsAbsoluteFor(inputs.system, value) ? value : fs::path();
}

ProgramPaths Portable(const PathInputs& inputs) {
  ProgramPaths paths;
  paths.portable = true;
  paths.dataFolder = inputs.programFolder;
  paths.settingsFolder = inputs.programFolder;
  if (inputs.system == PathSystem::Posix) {
    // As the lock always lay: the user's runtime folder, else the temporary folder.
    paths.lockFolder = AbsoluteVariable(inputs, "XDG_RUNTIME_DIR");
    if (paths.lockFolder.empty()) paths.lockFolder = AbsoluteVariable(inputs, "TMPDIR");
    if (paths.lockFolder.empty()) paths.lockFolder = "/tmp";
  }
  return paths;
}

ProgramPaths InstalledOnWindows(const PathInputs& inputs) {
  fs::path local = AbsoluteVariable(inputs, "LOCALAPPDATA");
  if (local.empty()) {
    const fs::path profile = AbsoluteVariable(inputs, "USERPROFILE");
    if (!profile.empty()) local = profile / "AppData" / "Local";
  }
  // Without a user folder there is nowhere else to go; writes beside the program then fail with
  // their reason rather than land in a folder shared with other users.
  if (local.empty()) return Portable(inputs);
  ProgramPaths paths;
  paths.portable = false;
  paths.dataFolder = local / "Vornel";
  paths.settingsFolder = paths.dataFolder;
  return paths;
}

ProgramPaths InstalledOnPosix(const PathInputs& inputs) {
  fs::path home = AbsoluteVariable(inputs, "HOME");
  if (home.empty() && IsAbsoluteFor(PathSystem::Posix, inputs.passwordHome)) home = inputs.passwordHome;
  const auto xdg = [&](const char* name, const char* underHome) {
    const fs::path value = AbsoluteVariable(inputs, name);
    if (!value.empty()) return value;
    return home.empty() ? fs::path() : home / underHome;
  };
  const fs::path data = xdg("XDG_DATA_HOME", ".local/share");
  const fs::path config = xdg("XDG_CONFIG_HOME", ".config");
  const fs::path cache = xdg("XDG_CACHE_HOME", ".cache");
  if (data.empty() || config.empty()) return Portable(inputs);  // no home at all (see InstalledOnWindows)

  ProgramPaths paths;
  paths.portable = false;
  paths.dataFolder = data / "vornel";
  paths.settingsFolder = config / "vornel";
  // The lock lies in a folder of the user alone: never in /tmp, where another user could plant a
  // file of its name first.
  paths.lockFolder = AbsoluteVariable(inputs, "XDG_RUNTIME_DIR");
  if (paths.lockFolder.empty()) paths.lockFolder = inputs.userRuntimeFolder;
  if (paths.lockFolder.empty()) paths.lockFolder = cache / "vornel";
  return paths;
}

bool MakeFolder(const fs::path& folder, std::string* why) {
  std::error_code ec;
  if (folder.empty() || fs::is_directory(folder, ec)) return true;
  fs::create_directories(folder, ec);
  if (!ec) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
  if (ec && !fs::is_directory(folder)) {
    if (why != nullptr) *why = "cannot make the folder " + folder.string() + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace

ProgramPaths ResolveProgramPaths(const PathInputs& inputs) {
  if (inputs.portableMarker) return Portable(inputs);
  return inputs.system == PathSystem::Windows ? InstalledOnWindows(inputs) : InstalledOnPosix(inputs);
}

bool MakeProgramFolders(const ProgramPaths& paths, std::string* why) {
  if (paths.portable) return true;
  return MakeFolder(paths.dataFolder, why) && MakeFolder(paths.settingsFolder, why) &&
         MakeFolder(paths.lockFolder, why);
}

std::string DescribeProgramPaths(const ProgramPaths& paths) {
  std::string text = paths.portable ? "layout: portable (beside the program)\n" : "layout: installed (user folders)\n";
  text += "history: " + paths.HistoryFile().string() + "\n";
  text += "drives: " + paths.DrivesFolder().string() + "\n";
  text += "settings: " + paths.settingsFolder.string() + "\n";
  if (!paths.lockFolder.empty()) text += "lock: " + paths.lockFolder.string() + "\n";
  return text;
}

}  // namespace vornel::common

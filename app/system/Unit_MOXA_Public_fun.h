// Helpers the program's windows share: text conversion at the library boundary, the volume
// enumeration, size texts with the user's separators, the folder test, field splitting and the
// request to switch the computer off.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

#include "common/PowerRequest.h"
#include "common/SizeText.h"

// The library's 8-bit texts (UTF-8 on Linux, the ANSI code page on Windows) and back.
QString FromEngineText(const char* text);
QByteArray ToEngineText(const QString& text);

// One listed volume: root "C:\", drive type, file-system name and the three sizes in bytes.
struct VolumeFound {
  QString root;
  std::uint32_t driveType = 0;
  QString fileSystem;
  std::uint64_t freeAvailable = 0;
  std::uint64_t totalBytes = 0;
  std::uint64_t totalFree = 0;
};

// Every removable or fixed volume but "A:\" in the order the system gives them. It asks the
// library, so while a pass runs only the pass's worker may call it.
QList<VolumeFound> ReadVolumes();

// The user's digit separators (the system locale's).
vornel::common::DigitSeparators UserSeparators();
QString SizeText(std::int64_t bytes);

// True when the path exists on a listed volume and is a folder.
bool IsFolder(const QString& path);

// Splits at `separator`, dropping empty pieces (the one field rule of both programs).
QStringList SplitFields(const QString& text, char separator);
bool SplitFieldsExactly(const QString& text, char separator, int count, QStringList* fields);

// The system's Windows folder ("C:\Windows"); empty where there is none (Linux).
QString SystemFolder();

// The shutdown kinds: 0 halt, 1 power off (the one the program uses), 2 reboot, 3 end the session.
inline constexpr std::uint8_t kShutdownPowerOff = 1;

// Asks the system to end the session or switch the machine off as `kind` says; the answer says
// whether it accepted and, if not, why. A refusal is written to the program's log (standard error). The program reaches
// this only through the main window's shutdown routine, which tests replace.
vornel::common::PowerRequestResult ShutdownWindows(std::uint8_t kind);

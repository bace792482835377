/*
 * Helpers that carry text and facts between Qt and the platform layer: conversion to and from the
 * library's encoding, the list of usable volumes, size text with locale separators, and field
 * splitting. On Windows, engine text is the local 8-bit code page and elsewhere it is UTF-8, so
 * FromEngineText and ToEngineText belong together.
 */
#include "Unit_MOXA_Public_fun.h"

#include <QLocale>

#include "common/FieldSplit.h"
#include "platform/ProgramDrives.h"

QString FromEngineText(const char* text) {
  // A null pointer gives an empty string.
  if (text == nullptr) return {};
#ifdef _WIN32
  return QString::fromLocal8Bit(text);
#else
  return QString::fromUtf8(text);
#endif
}

QByteArray ToEngineText(const QString& text) {
#ifdef _WIN32
  return text.toLocal8Bit();
#else
  return text.toUtf8();
#endif
}

void EnumerateVolumes(QStringList& driveList, const std::function<void(const VolumeFound&)>& volumeFound) {
  driveList.clear();
  for (const std::string& rootText : program_drives::LogicalDriveStrings(256)) {
    const QString root = FromEngineText(rootText.c_str()).toUpper();
    if (root.isEmpty() || root == QStringLiteral("A:\\")) continue;
    const std::uint32_t type = program_drives::DriveType(rootText);
    if (type != program_drives::kDriveRemovable && type != program_drives::kDriveFixed) continue;
    driveList << root;
    VolumeFound found;
    found.root = root;
    found.driveType = type;
    found.fileSystem = FromEngineText(program_drives::FileSystemName(rootText).c_str());
    const auto space = program_drives::FreeSpace(rootText);
    found.freeAvailable = space.freeAvailable;
    found.totalBytes = space.totalBytes;
    found.totalFree = space.totalFree;
    volumeFound(found);
  }
}

vornel::common::DigitSeparators UserSeparators() {
  const QLocale locale = QLocale::system();
  vornel::common::DigitSeparators separators;
  separators.thousands = locale.groupSeparator().toStdString();
  separators.decimal = locale.decimalPoint().toStdString();
  // A locale with an empty decimal point falls back to '.', so sizes still get a separator.
  if (separators.decimal.empty()) separators.decimal = ".";
  return separators;
}

QString SizeText(std::int64_t bytes) {
  return QString::fromStdString(vornel::common::SizeText(bytes, UserSeparators()));
}

bool IsFolder(const QString& path) { return program_drives::IsFolder(ToEngineText(path).toStdString()); }

QStringList SplitFields(const QString& text, char separator) {
  QStringList fields;
  for (const std::string& piece : vornel::common::SplitFields(text.toStdString(), separator)) {
    fields << QString::fromStdString(piece);
  }
  return fields;
}

bool SplitFieldsExactly(const QString& text, char separator, int count, QStringList* fields) {
  *fields = SplitFields(text, separator);
  // fields holds the split even when the count does not match, so a caller can still inspect it
  // after a false result.
  return fields->size() == count;
}

QString SystemFolder() { return FromEngineText(program_drives::SystemFolder().c_str()); }

/*
 * Bridges Qt strings and the shared common helpers. Texts cross the library boundary in the
 * platform's 8-bit encoding, and volume listings are filtered and converted. Sizes use the system
 * locale's separators, and power requests are range-checked before the system sees them.
 */
#include "system/Unit_MOXA_Public_fun.h"

#include <QLocale>
#include <QtGlobal>

#include "common/FieldSplit.h"
#include "common/PowerRequest.h"
#include "common/VolumeQueries.h"
#include "system/ProgramDrives.h"

QString FromEngineText(const char* text) {
  // A null text gives an empty string rather than failing.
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

QList<VolumeFound> ReadVolumes() {
  QList<VolumeFound> volumes;
  for (const vornel::common::VolumeInfo& volume : vornel::common::ListVolumes()) {
    const QString root = FromEngineText(volume.root.c_str()).toUpper();
    // The program's selection rules leave A: out (vornel lists it).
    if (root.isEmpty() || root == QStringLiteral("A:\\")) continue;
    VolumeFound found;
    found.root = root;
    found.driveType = volume.driveType;
    found.fileSystem = FromEngineText(volume.fileSystem.c_str());
    found.freeAvailable = volume.available;
    found.totalBytes = volume.total;
    found.totalFree = volume.totalFree;
    volumes << found;
  }
  return volumes;
}

vornel::common::DigitSeparators UserSeparators() {
  const QLocale locale = QLocale::system();
  vornel::common::DigitSeparators separators;
  separators.thousands = locale.groupSeparator().toStdString();
  separators.decimal = locale.decimalPoint().toStdString();
  // A locale without a decimal point falls back to "."; an empty thousands separator is kept as it
  // is.
  if (separators.decimal.empty()) separators.decimal = ".";
  return separators;
}

QString SizeText(std::int64_t bytes) {
  return QString::fromStdString(vornel::common::SizeText(bytes, UserSeparators()));
}

bool IsFolder(const QString& path) { return program_drives::IsFolder(ToEngineText(path).toStdString()); }

QStringList SplitFields(const QString& text, char separator) {
  QStringList fields;
  // Both directions go through std::string as UTF-8, so multibyte characters survive the split.
  for (const std::string& piece : vornel::common::SplitFields(text.toStdString(), separator)) {
    fields << QString::fromStdString(piece);
  }
  return fields;
}

bool SplitFieldsExactly(const QString& text, char separator, int count, QStringList* fields) {
  *fields = SplitFields(text, separator);
  return fields->size() == count;
}

QString SystemFolder() { return FromEngineText(program_drives::SystemFolder().c_str()); }

vornel::common::PowerRequestResult ShutdownWindows(std::uint8_t kind) {
  using vornel::common::PowerAction;
  // A kind above EndSession's value is refused without asking the system, and the cast to
  // PowerAction happens only after this check.
  if (kind > static_cast<std::uint8_t>(PowerAction::EndSession)) {
    qWarning("Pro_MOXA: unknown shutdown kind %u; the computer stays on", unsigned{kind});
    return {false, "unknown shutdown kind"};
  }
  const vornel::common::PowerRequestResult result = vornel::common::RequestPowerAction(static_cast<PowerAction>(kind));
  if (!result.accepted) {
    qWarning("Pro_MOXA: the system refused to switch the computer off (kind %u): %s", unsigned{kind},
             result.message.c_str());
  }
  return result;
}

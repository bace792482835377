// The look every window shares: one typeface, one accent colour, the label kinds, and the
// toolkit's own words (standard buttons, dialogs) in the program's language.
#pragma once

class QApplication;
class QFont;
class QLabel;
class QWidget;

namespace window_style {

inline constexpr const char* kFontFamily = "WenQuanYi Micro Hei";
inline constexpr const char* kAccent = "#2563EB";

// The program font and the style of the standard controls (lists, check boxes, progress bar).
void ApplyProgramStyle(QApplication& application);
QFont ProgramFont();

// Installs Qt's own Chinese translation (qtbase_zh_CN from Qt's translations folder), so standard
// buttons read 确定 / 取消 / 是 / 否. Without the file the program runs on with the toolkit's
// English words; returns whether it was installed.
bool LoadToolkitTranslation(QApplication& application);

void MakeHeading(QLabel* label);      // dark, bold, 15 px
void MakeNote(QLabel* label);         // muted, 12 px
void MakeBody(QLabel* label);         // dark, 13 px
void MakeHeaderTitle(QLabel* label);  // white on the dark header, bold
void MakeHeaderNote(QLabel* label);   // light on the dark header

}  // namespace window_style

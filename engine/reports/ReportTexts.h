// The short report and the two summary lines of eight "|"-separated fields.
#pragma once

#include <cstdint>
#include <string>

namespace vornel {

struct EngineState;

// Every number in the report texts: a 32-bit value written as a signed decimal.
std::string FormatSigned32(std::uint32_t value);

// Each volume key followed by one space ("C: D: "); empty without volume groups.
std::string ShortReportText(const EngineState& engine);
// Moved files: entries of both path lists.
std::uint32_t MovedFileCount(const EngineState& engine);

// date|fragmented after analysis|after pass|red cells after analysis|after pass|keys|combined|moved forward
std::string DefragSummaryLine(const EngineState& engine);
// The same fields with "0" wherever a value exists only after a pass.
std::string AnalysisSummaryLine(const EngineState& engine);

// The buffer contract of every text export: the text's bytes from the buffer's first byte, no
// terminating zero (the caller zero-fills). Nothing is written for an empty text.
void CopyTextToBuffer(const std::string& text, char* buffer);

}  // namespace vornel

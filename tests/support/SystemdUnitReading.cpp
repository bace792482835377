/*
 * Reads systemd unit files the way systemd would, so tests can check scheduled-task units without
 * a user manager. UnitValues collects the raw values of one key. ExecCommand turns an Exec value
 * into argument words. It first splits and unquotes, then expands specifiers in each word and
 * finally collapses "$$". NextElapses runs systemd-analyze calendar for each expression. It merges
 * the elapse times into one sorted set and keeps the earliest count of them.
 */
#include "tests/support/SystemdUnitReading.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <set>

#include "common/posix/ChildProgram.h"

namespace vornel::testing {

// The match covers only "key=" at the very start, so "ExecStart" does not match an "ExecStartPre="
// line, and indented lines are skipped. A missing file yields an empty list.
std::vector<std::string> UnitValues(const std::string& unitFile, const std::string& key) {
  std::ifstream in(unitFile);
  std::vector<std::string> values;
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) values.push_back(line.substr(key.size() + 1));
  return values;
}

namespace {

// "%%" and "%E" within one word, as systemd expands them after splitting the line.
std::string ExpandSpecifiers(const std::string& word, const std::string& configHome) {
  std::string expanded;
  for (std::size_t i = 0; i < word.size(); ++i) {
    // Any other specifier letter is dropped together with its '%'; a '%' ending the word is kept
    // as it is.
    if (word[i] == '%' && i + 1 < word.size()) {
      ++i;
      if (word[i] == '%') expanded += '%';
      if (word[i] == 'E') expanded += configHome;
      continue;
    }
    expanded += word[i];
  }
  return expanded;
}

}  // namespace

std::vector<std::string> ExecCommand(const std::string& value, const std::string& configHome) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < value.size()) {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
    if (i >= value.size()) break;
    std::string word;
    while (i < value.size() && value[i] != ' ' && value[i] != '\t') {
      const char c = value[i++];
      if (c == '\'') {
        while (i < value.size() && value[i] != '\'') word += value[i++];
        // Skips the closing quote; an unterminated quote just runs to the end of the value.
        ++i;
      } else if (c == '"') {
        while (i < value.size() && value[i] != '"') {
          char d = value[i++];
          // Only \n, \t and \xHH are translated. Any other escaped character is kept literally, so
          // \" gives a quote. For example, "\x20" gives a space.
          if (d == '\\' && i < value.size()) {
            d = value[i++];
            if (d == 'n') d = '\n';
            if (d == 't') d = '\t';
            if (d == 'x' && i + 2 <= value.size()) {
              d = static_cast<char>(std::stoi(value.substr(i, 2), nullptr, 16));
              i += 2;
            }
          }
          word += d;
        }
        ++i;
      } else if (c == '\\' && i < value.size()) {
        word += value[i++];
      } else {
        word += c;
      }
    }
    // Expansion happens after splitting, so a configHome containing blanks stays inside one word.
    word = ExpandSpecifiers(word, configHome);
    std::string unescaped;
    for (std::size_t k = 0; k < word.size(); ++k) {
      unescaped += word[k];
      if (word[k] == '$' && k + 1 < word.size() && word[k + 1] == '$') ++k;
    }
    words.push_back(unescaped);
  }
  return words;
}

std::vector<std::string> NextElapses(const std::vector<std::string>& expressions, const std::string& baseTime,
                                     int count) {
  // The fixed-width "YYYY-MM-DD HH:MM:SS" strings sort chronologically, and the set also merges an
  // elapse shared by two expressions.
  std::set<std::string> times;
  for (const std::string& expression : expressions) {
    const std::vector<std::string> arguments{"calendar", "--iterations=" + std::to_string(count),
                                             "--base-time=" + baseTime + " UTC", expression};
    const common::ChildOutcome outcome = common::RunChildProgram(VORNEL_SYSTEMD_ANALYZE, arguments);
    if (!outcome.Succeeded()) return {};
    // "    Next elapse: Sun 2027-01-31 02:30:00 UTC" and "       Iter. #2: Sun 2027-02-28 02:30:00 UTC"
    std::size_t at = 0;
    // Each pass starts after a newline, so the output's first line is never examined.
    while ((at = outcome.output.find('\n', at)) != std::string::npos) {
      ++at;
      const std::size_t end = outcome.output.find('\n', at);
      const std::string line = outcome.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
      if (line.find("Next elapse:") == std::string::npos && line.find("Iter. #") == std::string::npos) continue;
      const std::size_t utc = line.rfind(" UTC");
      // The 19 characters before " UTC" are the date and time, without the weekday.
      if (utc != std::string::npos && utc >= 19) times.insert(line.substr(utc - 19, 19));
    }
    // Output without any "Next elapse:" line counts as a rejected expression.
    if (outcome.output.find("Next elapse:") == std::string::npos) return {};
  }
  std::vector<std::string> first(times.begin(), times.end());
  // Each expression contributes up to count times; after merging only the earliest count are kept.
  if (first.size() > static_cast<std::size_t>(count)) first.resize(static_cast<std::size_t>(count));
  return first;
}

}  // namespace vornel::testing

#pragma once
// A tool's options by name. Each tool keeps one table of them, which its parsing reads to know an option
// (FindOption) and OptionValue reads to refuse an option in a value's place: in "--state-out --json", where a
// script's value was dropped, "--json" is the next option, not a file name. Only the names a tool takes count:
// a value such as "-6" or "./--json" (a file whose name starts with "--") is taken as it is.
#include <cstddef>
#include <optional>
#include <string_view>

namespace cli {

// One option of a tool: its name as typed, and what the tool's parsing calls it.
template <class Id>
struct Option {
  std::string_view name;
  Id id;
};

// What the tool calls the option named argument; none when its table has no such option.
template <class Id, std::size_t N>
std::optional<Id> FindOption(const Option<Id> (&table)[N], std::string_view argument) {
  for (const Option<Id>& option : table)
    if (option.name == argument) return option.id;
  return std::nullopt;
}

// Whether argument asks for the usage: "--help" or "-h", which every tool takes beside the options in its table.
bool IsHelp(std::string_view argument);

// The names in a tool's table, whatever its Id, as OptionValue reads them. Refers to the table, which
// outlives it (a tool's tables are constants).
class OptionNames {
 public:
  template <class Id, std::size_t N>
  OptionNames(const Option<Id> (&table)[N])  // NOLINT: a table stands for its names
      : mTable(&table), mNames([](const void* table, std::string_view argument) {
          return FindOption(*static_cast<const Option<Id>(*)[N]>(table), argument).has_value();
        }) {}

  // Whether argument is one of the tool's options, those that ask for the usage included.
  bool Has(std::string_view argument) const { return IsHelp(argument) || mNames(mTable, argument); }

 private:
  const void* mTable;
  bool (*mNames)(const void* table, std::string_view argument);
};

}  // namespace cli

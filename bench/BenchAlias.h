#pragma once
// A private alias for one benchmark table, so the program finds it as it finds the user's: the table
// linked into a folder of its own as Tavik.DB, and a configuration folder (for XDG_CONFIG_HOME) whose
// aliases file names that folder as Tavik.

#include <filesystem>
#include <string>
#include <vector>

namespace vm::bench {

struct AliasFolder {
    std::filesystem::path ConfigHome; // the value for XDG_CONFIG_HOME
    std::filesystem::path TableFile;  // <folder>/Tavik.DB
};

// Under base/name; the table is hard-linked (copied when it cannot be).
AliasFolder MakeAliasFolder(const std::filesystem::path& base, const std::string& name,
                            const std::filesystem::path& table);

// Median and the given quantile (0..1) of a set of durations, in milliseconds.
double Quantile(std::vector<double> values, double q);

} // namespace vm::bench

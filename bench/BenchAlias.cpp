/*
 * Sets up a benchmark's private alias folder: the table is linked in as Tavik.DB, and an aliases
 * file names that folder. Also picks a quantile from a sorted copy of the durations.
 */
#include "BenchAlias.h"

#include "engine/Session.h"

#include <algorithm>
#include <cmath>

namespace vm::bench {

AliasFolder MakeAliasFolder(const std::filesystem::path& base, const std::string& name,
                            const std::filesystem::path& table) {
    const std::filesystem::path dir = base / name;
    const std::filesystem::path data = dir / "data";
    std::filesystem::create_directories(data);
    AliasFolder folder{dir / "config", data / "Tavik.DB"};
    std::error_code linkError;
    // A hard link fails across file systems, and the table is then copied instead.
    std::filesystem::create_hard_link(table, folder.TableFile, linkError);
    if (linkError)
        std::filesystem::copy_file(table, folder.TableFile);
    engine::Session::Start(folder.ConfigHome / "velmoran" / "aliases.conf").DefineAlias("Tavik", data);
    return folder;
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // q scales the last index and rounds half away from zero; for example, four values at q 0.5
    // give lround(1.5) = 2, the third smallest.
    const auto index = static_cast<std::size_t>(std::lround(q * static_cast<double>(values.size() - 1)));
    return values[std::min(index, values.size() - 1)];
}

} // namespace vm::bench

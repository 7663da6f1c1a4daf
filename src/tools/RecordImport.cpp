#include "RecordImport.h"

#include "RecordOptions.h"

#include "engine/EngineError.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace vm::tools {

namespace {

using engine::EngineError;
using engine::ErrorCode;

constexpr std::int64_t kHighestCode = std::numeric_limits<std::int32_t>::max();

class RecordImport {
public:
    RecordImport(engine::Table& table, const ImportSourceOpener& reopen, const ImportSettings& settings)
        : FTable(table), FReopen(reopen), FSettings(settings) {}

    // The records that bring their own Code; counts the others.
    void StoreCoded(ImportSource& source) {
        ProgressBar bar =
            ProgressBar::OnStandardError(FSettings.ProgressLabel, [&source] { return source.Position(); });
        while (std::optional<engine::Record> record = source.Next()) {
            bar.Tick();
            if (!record->Code) {
                ++FUncoded;
                continue;
            }
            if (Store(source, *record)) {
                ++FSummary.Stored;
                NoteCuts(source, *record);
            } else if (FSettings.SkipDuplicates) {
                ++FSummary.Skipped;
            } else {
                throw Duplicate(source, *record);
            }
        }
        bar.Finish();
        FSummary.Recycled = source.RecycledLeftOut();
        FSummary.NonLogins = source.NonLoginsLeftOut();
        FSummary.RecycleBin = source.RecycleBinName();
        FSummary.History = source.HistoryLeftOut();
    }

    // The records without a Code, numbered from the highest Code now in the table, in file order.
    void NumberUncoded() {
        if (FUncoded == 0)
            return;
        const std::unique_ptr<ImportSource> source = FReopen();
        const std::optional<std::int32_t> highest = FTable.MaxCode();
        const std::int64_t first = highest ? std::int64_t{*highest} + 1 : 1;
        if (first + FUncoded - 1 > kHighestCode)
            throw EngineError(ErrorCode::InvalidValue,
                              source->Name() + ": " + std::to_string(FUncoded) + " records have no Code" +
                                  (highest ? ", and the highest Code is " + std::to_string(*highest) : "") +
                                  ": there are not enough Codes up to " + std::to_string(kHighestCode) +
                                  " to number them");
        ProgressBar bar = ProgressBar::OnStandardError(FSettings.ProgressLabel + " (numbering)",
                                                       [&source] { return source->Position(); });
        std::int64_t next = first;
        std::int64_t same = 0;
        while (std::optional<engine::Record> record = source->Next()) {
            bar.Tick();
            if (record->Code)
                continue;
            if (next - first + same >= FUncoded)
                throw Changed(*source);
            if (FSettings.SkipDuplicates && AlreadyStored(*record)) {
                ++same;
                continue;
            }
            record->Code = static_cast<std::int32_t>(next++);
            // Every number is above the table's highest Code, so only a damaged table refuses one.
            if (!Store(*source, *record))
                throw Duplicate(*source, *record);
            NoteCuts(*source, *record);
        }
        if (next - first + same != FUncoded)
            throw Changed(*source);
        bar.Finish();
        FSummary.Numbered = next - first;
        FSummary.FirstNumber = static_cast<std::int32_t>(first);
        FSummary.Stored += next - first;
        FSummary.SkippedSame = same;
    }

    const ImportSummary& Summary() const { return FSummary; }

private:
    // A record with the same website, user name and password is in the table (stored before, or
    // earlier in this import).
    bool AlreadyStored(const engine::Record& record) {
        for (auto stored = FTable.Nearest(record.WebSite); stored && stored->WebSite == record.WebSite;
             stored = FTable.Next())
            if (stored->UserName == record.UserName && stored->Password == record.Password)
                return true;
        return false;
    }

    void NoteCuts(const ImportSource& source, const engine::Record& record) {
        const std::vector<std::string>& fields = source.CutFields();
        if (fields.empty())
            return;
        std::string line = source.Where() + ", the " + RecordPhrase(record) + ": ";
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i > 0 ? ", " : "") + fields[i];
        FSummary.Cut.push_back(std::move(line));
    }

    // False for a Code already taken; any other refusal names the record.
    bool Store(const ImportSource& source, const engine::Record& record) {
        try {
            FTable.Insert(record);
            return true;
        } catch (const EngineError& error) {
            if (error.Code() == ErrorCode::KeyViolation)
                return false;
            throw EngineError(error.Code(),
                              source.Where() + ", the " + RecordPhrase(record) + ": " + error.what());
        }
    }

    // Names the earlier record of the file with the same Code, read again from the start: only a
    // failing import pays for finding it, and memory stays flat in the number of records.
    EngineError Duplicate(const ImportSource& source, const engine::Record& duplicate) const {
        const std::int32_t code = *duplicate.Code;
        const std::string record = source.Where() + ", the " + RecordPhrase(duplicate) + ": its Code";
        const std::unique_ptr<ImportSource> again = FReopen();
        while (const std::optional<engine::Record> earlier = again->Next()) {
            if (again->Place() >= source.Place())
                break;
            if (earlier->Code == code)
                return EngineError(ErrorCode::KeyViolation,
                                   record + " is also on " + again->PlaceName(again->Place()) +
                                       " (import with --skip-duplicates to keep only the first)");
        }
        return EngineError(ErrorCode::KeyViolation,
                           record + " is already in the table (import with --skip-duplicates to leave "
                                    "such records out)");
    }

    static EngineError Changed(const ImportSource& source) {
        return EngineError(ErrorCode::TableDamaged, source.Name() + ": the file changed during the import");
    }

    engine::Table& FTable;
    const ImportSourceOpener& FReopen;
    const ImportSettings& FSettings;
    ImportSummary FSummary;
    std::int64_t FUncoded = 0;
};

} // namespace

ImportSummary ImportRecords(engine::Table& table, std::unique_ptr<ImportSource> source,
                            const ImportSourceOpener& reopen, const ImportSettings& settings) {
    RecordImport import(table, reopen, settings);
    const auto run = [&] {
        import.StoreCoded(*source);
        source.reset();
        import.NumberUncoded();
    };
    // Leaving out records already stored seeks the website index for each one.
    if (settings.SkipDuplicates)
        table.InTransaction(run);
    else
        table.InBulkTransaction(run);
    return import.Summary();
}

} // namespace vm::tools

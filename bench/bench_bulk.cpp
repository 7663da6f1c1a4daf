// Bulk work beside the storage library's own best, in one run: velmoran-db import, export and find,
// each a whole process, against a raw program doing the same work on the same kind of table (the
// same key, the same schema) straight on SQLCipher: a bulk load in one transaction with a large page
// cache and the index built after the rows; a read in website order writing the same CSV; one seek.
// Prints seconds, peak memory and the ratios. Two further yardsticks show what the change stamps and
// the opening cost: a raw load of the five fields alone (no record identity, no versions), and a raw
// seek that opens the table with its raw key (no key derivation, no alias, no checks). Then an import of N/10 more records into the table that
// holds the N, beside raw inserts with the same cache in one transaction (the index kept); then the
// time and peak memory of merging two copies of the table that differ in 10,000 records.
// Usage: bench_bulk [N ...] (default 100000 1000000).

#include "BenchProcess.h"
#include "engine/KeyDerivation.h"
#include "engine/Table.h"
#include "engine/TableFile.h"
#include "import/CsvRecords.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <iostream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vm::engine::Record;
using vm::bench::Measured;
using vm::bench::RunChild;

constexpr const char* kPassword = "bench-password";

std::string WebSiteFor(std::mt19937& random) {
    return "site-" + std::to_string(random() % 100000000);
}

// Records with the Codes first, first + 1, ... and random websites.
void WriteCsv(const fs::path& file, int first, int count) {
    std::ofstream out(file, std::ios::binary);
    vm::import::CsvRecordWriter writer(out);
    std::mt19937 random(20261215 + static_cast<unsigned>(first));
    for (int i = first; i < first + count; ++i) {
        Record record;
        record.Code = i;
        record.WebSite = WebSiteFor(random);
        record.UserName = "user" + std::to_string(i);
        record.Password = "pw-" + std::to_string(random());
        if (i % 10 == 0)
            record.Memo = "memo of record " + std::to_string(i) + "\nsecond line";
        writer.Write(record);
    }
}

// The table's raw key, as SQLCipher takes it (x'key salt').
vm::engine::SecretBuffer RawKeyOf(const fs::path& file) {
    return vm::engine::DeriveKeyText(kPassword, vm::engine::InspectTableFile(file).FileSalt);
}

sqlite3* OpenKeyed(const fs::path& file, const std::optional<std::string>& rawKey = std::nullopt) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rawKey) {
        sqlite3_key(db, rawKey->data(), static_cast<int>(rawKey->size()));
    } else {
        const vm::engine::SecretBuffer key = RawKeyOf(file);
        sqlite3_key(db, key.Data(), static_cast<int>(key.Size()));
    }
    sqlite3_exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    return db;
}

void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::cerr << what << ": " << sqlite3_errmsg(db) << "\n";
        std::exit(1);
    }
}

// The raw yardstick's jobs, each run as a child process of this program. An import into an empty
// table builds the index once after the rows; one into a table that holds records keeps it. Without
// `stamps` only the five fields are written, as a table without merging would hold them.
int RawImport(const fs::path& table, const fs::path& csv, bool indexAfterRows, bool stamps = true) {
    sqlite3* db = OpenKeyed(table);
    Check(db, sqlite3_exec(db, indexAfterRows ? "PRAGMA cache_size=-65536; BEGIN IMMEDIATE; DROP INDEX WebSite"
                                              : "PRAGMA cache_size=-65536; BEGIN IMMEDIATE",
                           nullptr, nullptr, nullptr),
          "begin");
    sqlite3_stmt* insert = nullptr;
    // The same columns as the engine writes: each record's identity and its first version.
    Check(db,
          sqlite3_prepare_v2(db,
                             stamps ? "INSERT INTO Tavik(Code, WebSite, UserName, Password, Memo, RecordId, Versions) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)"
                                    : "INSERT INTO Tavik(Code, WebSite, UserName, Password, Memo) "
                                      "VALUES (?1, ?2, ?3, ?4, ?5)",
                             -1, &insert, nullptr),
          "prepare");
    const std::string version(16, '\x5A');
    std::ifstream in(csv, std::ios::binary);
    vm::import::CsvRecordReader reader(in, csv.string());
    while (const auto record = reader.Next()) {
        sqlite3_bind_int64(insert, 1, *record->Code);
        const std::optional<std::string>* texts[] = {&record->WebSite, &record->UserName, &record->Password,
                                                     &record->Memo};
        for (int i = 0; i < 4; ++i) {
            if (*texts[i])
                sqlite3_bind_text(insert, i + 2, (*texts[i])->data(), static_cast<int>((*texts[i])->size()),
                                  SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(insert, i + 2);
        }
        if (stamps) {
            sqlite3_bind_int64(insert, 6, (std::int64_t{1} << 62) + *record->Code);
            sqlite3_bind_blob(insert, 7, version.data(), static_cast<int>(version.size()), SQLITE_STATIC);
        }
        Check(db, sqlite3_step(insert), "insert");
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    Check(db, sqlite3_exec(db, indexAfterRows ? "CREATE INDEX WebSite ON Tavik(WebSite, Code); COMMIT" : "COMMIT",
                           nullptr, nullptr, nullptr),
          "commit");
    sqlite3_close(db);
    return 0;
}

int RawExport(const fs::path& table, const fs::path& csv) {
    sqlite3* db = OpenKeyed(table);
    sqlite3_stmt* all = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT Code, WebSite, UserName, Password, Memo FROM Tavik ORDER BY WebSite, Code",
                                 -1, &all, nullptr),
          "prepare");
    std::ofstream out(csv, std::ios::binary);
    vm::import::CsvRecordWriter writer(out);
    const auto text = [&](int column) -> std::optional<std::string> {
        const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(all, column));
        if (!bytes)
            return std::nullopt;
        return std::string(bytes, static_cast<std::size_t>(sqlite3_column_bytes(all, column)));
    };
    while (sqlite3_step(all) == SQLITE_ROW)
        writer.Write(Record{static_cast<std::int32_t>(sqlite3_column_int64(all, 0)), text(1), text(2), text(3), text(4)});
    sqlite3_finalize(all);
    sqlite3_close(db);
    return 0;
}

// With `rawKey` the table opens as a program holding its key would open it: no key derivation.
int RawFind(const fs::path& table, const std::string& key, const std::optional<std::string>& rawKey = std::nullopt) {
    sqlite3* db = OpenKeyed(table, rawKey);
    sqlite3_stmt* nearest = nullptr;
    Check(db, sqlite3_prepare_v2(db, "SELECT Code, WebSite, UserName, Password, Memo FROM Tavik WHERE WebSite >= ?1 ORDER BY WebSite, Code LIMIT 1",
                                 -1, &nearest, nullptr),
          "prepare");
    sqlite3_bind_text(nearest, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    Check(db, sqlite3_step(nearest), "seek");
    std::printf("%lld\n", static_cast<long long>(sqlite3_column_int64(nearest, 0)));
    sqlite3_finalize(nearest);
    sqlite3_close(db);
    return 0;
}

std::unique_ptr<vm::engine::Table> OpenBenchTable(const fs::path& file) {
    return vm::engine::Table::Open(file, [](int) { return std::optional<vm::engine::SecretBuffer>(kPassword); });
}

// Two copies of a table of `count` records, changed apart in 10,000 of them: on the copy 4,000
// edits, 2,000 deletions and 2,000 new records; here 2,000 edits, half of them of records the copy
// edited too (conflicts).
void ChangeApart(const fs::path& table, const fs::path& copy, int count) {
    const auto edit = [](vm::engine::Table& t, std::int32_t code, const char* mark) {
        if (auto record = t.Locate(code)) {
            record->Password = std::string(mark) + std::to_string(code);
            t.Modify(code, *record);
        }
    };
    {
        const auto there = OpenBenchTable(copy);
        there->InTransaction([&] {
            for (int i = 0; i < 4000; ++i)
                edit(*there, 1 + i * (count / 8000), "there-");
            for (int i = 0; i < 2000; ++i)
                there->Delete(2 + i * (count / 4000));
            for (int i = 0; i < 2000; ++i) {
                Record record;
                record.Code = count + 1 + i;
                record.WebSite = "new-there-" + std::to_string(i);
                there->Insert(record);
            }
        });
    }
    const auto here = OpenBenchTable(table);
    here->InTransaction([&] {
        for (int i = 0; i < 1000; ++i)
            edit(*here, 1 + i * (count / 8000), "here-"); // edited there too
        for (int i = 0; i < 1000; ++i)
            edit(*here, 3 + i * (count / 4000), "here-");
    });
}

void Report(const char* what, int count, const Measured& ours, const Measured& raw) {
    std::printf("%-8s %9d  velmoran-db %8.3f s %8ld KiB   raw %8.3f s %8ld KiB   ratio %5.2f\n", what, count,
                ours.Seconds, ours.PeakKiB, raw.Seconds, raw.PeakKiB, ours.Seconds / raw.Seconds);
}

// Median of three, by time.
template <typename F> Measured Median(F run) {
    std::vector<Measured> runs = {run(), run(), run()};
    std::sort(runs.begin(), runs.end(), [](const Measured& a, const Measured& b) { return a.Seconds < b.Seconds; });
    return runs[1];
}

} // namespace

int main(int argc, char** argv) {
    const std::string self = fs::canonical("/proc/self/exe").string();
    if (argc == 4 && std::string(argv[1]) == "raw-import")
        return RawImport(argv[2], argv[3], true);
    if (argc == 4 && std::string(argv[1]) == "raw-append")
        return RawImport(argv[2], argv[3], false);
    if (argc == 4 && std::string(argv[1]) == "raw-export")
        return RawExport(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "raw-import-five")
        return RawImport(argv[2], argv[3], true, false);
    if (argc == 4 && std::string(argv[1]) == "raw-find")
        return RawFind(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "raw-find-key") {
        std::string rawKey; // on standard input, never on the command line
        std::getline(std::cin, rawKey);
        return RawFind(argv[2], argv[3], rawKey);
    }

    const char* tool = std::getenv("VELMORAN_DB");
    const std::string velmoranDb = tool ? tool : (fs::path(self).parent_path().parent_path() / "src/tools/velmoran-db").string();
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atoi(argv[i]));
    if (sizes.empty())
        sizes = {100000, 1000000};

    char pattern[] = "/tmp/bench_bulk-XXXXXX";
    const fs::path dir = ::mkdtemp(pattern);
    const fs::path data = dir / "data";
    const std::vector<std::string> environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(),
                                                  "XDG_DATA_HOME=" + data.string()};
    const std::string password = std::string(kPassword) + "\n";
    RunChild({velmoranDb, "init", "--kdf-cost", "cheapest"}, password, environment);
    const fs::path table = data / "velmoran/Tavik.DB";
    const fs::path empty = dir / "empty.DB";
    fs::copy_file(table, empty);
    const fs::path raw = dir / "raw.DB";

    std::printf("Each figure is a whole process, the median of three runs; the table's key at the cheapest cost.\n"
                "import5: the same import beside a raw load of the five fields alone (no identity, no versions).\n"
                "findkey: the same find beside a raw seek on a table opened with its raw key (no key derivation).\n"
                "append N: N/10 more records imported into the table that holds the N.\n");
    for (const int count : sizes) {
        const fs::path csv = dir / ("records-" + std::to_string(count) + ".csv");
        WriteCsv(csv, 1, count);
        const Measured importOurs = Median([&] {
            fs::copy_file(empty, table, fs::copy_options::overwrite_existing);
            return RunChild({velmoranDb, "import", "--csv", csv.string()}, password, environment);
        });
        const Measured importRaw = Median([&] {
            fs::copy_file(empty, raw, fs::copy_options::overwrite_existing);
            return RunChild({self, "raw-import", raw.string(), csv.string()}, "", environment);
        });
        Report("import", count, importOurs, importRaw);
        const fs::path rawFive = dir / "raw-five.DB";
        const Measured importFive = Median([&] {
            fs::copy_file(empty, rawFive, fs::copy_options::overwrite_existing);
            return RunChild({self, "raw-import-five", rawFive.string(), csv.string()}, "", environment);
        });
        Report("import5", count, importOurs, importFive);
        fs::remove(rawFive);

        const fs::path out = dir / "out.csv";
        const Measured exportOurs = Median([&] {
            fs::remove(out);
            return RunChild({velmoranDb, "export", "--csv", out.string()}, password, environment);
        });
        const Measured exportRaw = Median([&] {
            fs::remove(out);
            return RunChild({self, "raw-export", raw.string(), out.string()}, "", environment);
        });
        Report("export", count, exportOurs, exportRaw);

        const Measured findOurs = Median([&] { return RunChild({velmoranDb, "find", "site-5"}, password, environment); });
        const Measured findRaw = Median([&] { return RunChild({self, "raw-find", raw.string(), "site-5"}, "", environment); });
        Report("find", count, findOurs, findRaw);
        const std::string rawKey = std::string(RawKeyOf(raw).View()) + "\n";
        const Measured findRawKey =
            Median([&] { return RunChild({self, "raw-find-key", raw.string(), "site-5"}, rawKey, environment); });
        Report("findkey", count, findOurs, findRawKey);
        fs::remove(csv);

        const fs::path more = dir / "more.csv";
        WriteCsv(more, count + 1, count / 10);
        const fs::path full = dir / "full.DB";
        const fs::path rawFull = dir / "raw-full.DB";
        fs::copy_file(table, full, fs::copy_options::overwrite_existing);
        fs::copy_file(raw, rawFull, fs::copy_options::overwrite_existing);
        const Measured appendOurs = Median([&] {
            fs::copy_file(full, table, fs::copy_options::overwrite_existing);
            return RunChild({velmoranDb, "import", "--csv", more.string()}, password, environment);
        });
        const Measured appendRaw = Median([&] {
            fs::copy_file(rawFull, raw, fs::copy_options::overwrite_existing);
            return RunChild({self, "raw-append", raw.string(), more.string()}, "", environment);
        });
        Report("append", count, appendOurs, appendRaw);
        fs::copy_file(full, table, fs::copy_options::overwrite_existing);
        fs::remove(more);
        fs::remove(full);
        fs::remove(rawFull);

        // A merge has no raw counterpart: its time and peak memory stand alone.
        const fs::path copy = dir / "copy.DB";
        const fs::path changed = dir / "changed.DB";
        fs::copy_file(table, copy, fs::copy_options::overwrite_existing);
        ChangeApart(table, copy, count);
        fs::copy_file(table, changed, fs::copy_options::overwrite_existing);
        const Measured merge = Median([&] {
            fs::copy_file(changed, table, fs::copy_options::overwrite_existing);
            return RunChild({velmoranDb, "merge", copy.string()}, password, environment);
        });
        std::printf("%-8s %9d  velmoran-db %8.3f s %8ld KiB   (two copies differing in 10,000 records)\n", "merge",
                    count, merge.Seconds, merge.PeakKiB);
        fs::remove(copy);
        fs::remove(changed);
    }
    fs::remove_all(dir);
    return 0;
}

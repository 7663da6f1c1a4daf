// Fills a password table from a CSV file (header "Code,WebSite,UserName,Password,Memo") in one
// transaction, for scripts/bench-peer when velmoran-db has no CSV import. The table must exist
// (velmoran-db init); its password, if any, is one line of standard input.
//   bench_peer_fill TABLE CSV

#include "engine/EngineError.h"
#include "engine/Table.h"
#include "engine/import/CsvRecords.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: bench_peer_fill TABLE CSV (password on standard input)\n";
        return 2;
    }
    try {
        std::ifstream csv(argv[2], std::ios::binary);
        if (!csv) {
            std::cerr << "bench_peer_fill: cannot read " << argv[2] << "\n";
            return 1;
        }
        vm::engine::import::CsvRecordReader reader(csv, argv[2]);
        auto table = vm::engine::Table::Open(argv[1], [](int attempt) -> std::optional<std::string> {
            std::string password;
            if (attempt > 1 || !std::getline(std::cin, password))
                return std::nullopt;
            return password;
        });
        long long count = 0;
        table->InTransaction([&] {
            while (auto record = reader.Next()) {
                table->Insert(*record);
                ++count;
            }
        });
        std::cout << "Inserted " << count << " records into " << argv[1] << ".\n";
    } catch (const std::exception& error) {
        std::cerr << "bench_peer_fill: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

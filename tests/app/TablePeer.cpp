// Another user of the password table: reads commands on standard input and answers each with one
// line, so a test can hold a record lock or post a record from a separate process.
//   lock CODE        -> "locked" or "error MESSAGE"
//   insert CODE SITE -> "inserted" or "error MESSAGE"
//   update CODE SITE -> "updated" or "error MESSAGE" (locks, changes the website, posts)
//   delete CODE      -> "deleted" or "error MESSAGE"

#include "engine/EngineError.h"
#include "engine/Table.h"

#include <iostream>
#include <sstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: app_table_peer TABLE\n";
        return 2;
    }
    auto table = vm::engine::Table::Open(argv[1], [](int) -> std::optional<vm::engine::SecretBuffer> { return std::nullopt; });
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        try {
            if (command == "lock") {
                std::int32_t code = 0;
                words >> code;
                table->Lock(code);
                std::cout << "locked" << std::endl;
            } else if (command == "insert") {
                vm::engine::Record record;
                std::int32_t code = 0;
                std::string site;
                words >> code >> site;
                record.Code = code;
                record.WebSite = site;
                table->Insert(record);
                std::cout << "inserted" << std::endl;
            } else if (command == "update") {
                std::int32_t code = 0;
                std::string site;
                words >> code >> site;
                table->Lock(code);
                auto record = table->Locate(code);
                if (!record)
                    throw std::runtime_error("no such record");
                record->WebSite = site;
                table->Modify(code, *record);
                std::cout << "updated" << std::endl;
            } else if (command == "delete") {
                std::int32_t code = 0;
                words >> code;
                table->Lock(code);
                table->Delete(code);
                std::cout << "deleted" << std::endl;
            } else {
                std::cout << "error unknown command" << std::endl;
            }
        } catch (const std::exception& error) {
            std::cout << "error " << error.what() << std::endl;
        }
    }
    return 0;
}

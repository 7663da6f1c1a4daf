// A second process for the lock tests: opens a table (shared, or exclusive with "exclusive"), locks a
// record when given a Code, prints "locked" and waits on stdin until it is killed or stdin closes.

#include "engine/EngineError.h"
#include "engine/Table.h"

#include <cstdio>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: engine_lock_helper TABLE CODE|exclusive\n";
        return 2;
    }
    try {
        const std::string what = argv[2];
        const auto mode =
            what == "exclusive" ? vm::engine::OpenMode::Exclusive : vm::engine::OpenMode::Shared;
        auto table = vm::engine::Table::Open(argv[1], {}, mode);
        if (what != "exclusive")
            table->Lock(std::stoi(what));
        std::cout << "locked" << std::endl;
        std::string line;
        std::getline(std::cin, line);
    } catch (const vm::engine::EngineError& error) {
        std::cout << "error " << error.NativeCode() << ": " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

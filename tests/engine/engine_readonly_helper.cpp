// Opens a table as an unprivileged user (root drops to nobody, uid/gid 65534, first: root ignores file
// modes) and reports whether it opened read-only and what a write then did:
//   "readonly=0|1 records=N insert=ok|<engine code in hex>"

#include "engine/EngineError.h"
#include "engine/Table.h"

#include <cstdio>
#include <grp.h>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: engine_readonly_helper TABLE\n";
        return 2;
    }
    if (::geteuid() == 0) {
        constexpr uid_t kNobody = 65534;
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
            std::perror("dropping privileges");
            return 3;
        }
    }
    try {
        auto table = vm::engine::Table::Open(argv[1], {});
        std::cout << "readonly=" << table->ReadOnly() << " records=" << table->RecordCount() << " insert=";
        try {
            table->Insert(vm::engine::Record{99, "written", std::nullopt, std::nullopt, std::nullopt});
            std::cout << "ok";
        } catch (const vm::engine::EngineError& error) {
            std::printf("%04X", error.NativeCode());
            std::fflush(stdout);
        }
        std::cout << std::endl;
    } catch (const vm::engine::EngineError& error) {
        std::cout << "error " << error.what() << std::endl;
        return 1;
    }
    return 0;
}

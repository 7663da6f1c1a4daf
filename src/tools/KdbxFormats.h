#pragma once
// Import from and export to KeePass databases (KDBX). Their code, and the cryptography, compression
// and XML libraries it needs, is carried by the program velmoran-db-kdbx only, so that every other
// command starts without loading those libraries: velmoran-db hands a command that names --kdbx
// over to that program, whole, before it asks for anything.

#include "RecordImport.h"

#include "engine/Table.h"
#include "import/ImportText.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

namespace vm::tools {

struct KdbxExportChoice {
    bool Compress = true;
    // The cheapest key derivation the format allows: for tests only, as --kdf-cost cheapest says.
    bool CheapestKdf = false;
};

// Reports a finished import: what was stored, from which file, into which table.
using ImportReport = std::function<void(const ImportSummary&, const std::string& file, const engine::Table&)>;

// Checks the file's header and reads the key file before any password is asked; then asks the
// table's password and the file's, and imports every entry, all or nothing.
void ImportKdbx(const std::filesystem::path& path, const std::optional<std::string>& keyFile,
                import::ImportOptions readOptions, ImportSettings settings, const ImportReport& report);

// Every record in website order as KDBX entries, encrypted under a password asked now; the number
// written.
std::int64_t WriteKdbx(engine::Table& table, std::ostream& out, const std::filesystem::path& target,
                       const KdbxExportChoice& choice);

// Where the program runs that carries the KDBX code: hands the command line `argv` over to it when
// it is an import or export that names --kdbx (this process is replaced and never returns; a
// failure to start it is an EngineError); returns at once for every other command line, and always
// in velmoran-db-kdbx itself.
void HandKdbxCommandOver(char** argv);

} // namespace vm::tools

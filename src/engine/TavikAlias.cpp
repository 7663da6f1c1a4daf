#include "TavikAlias.h"

#include "AliasFile.h"
#include "FileSync.h"
#include "Session.h"
#include "Table.h"

namespace vm::engine {

std::filesystem::path TavikTablePath(const Session& session) {
    return session.TablePath(kTavikAlias, kTavikTableFile);
}

SecretBuffer CreateTavikTable(Session& session, const std::filesystem::path& dir, std::optional<std::string_view> password,
                      KdfCost cost, int textSize) {
    const std::filesystem::path folder = std::filesystem::absolute(dir);
    CheckAliasFolder(folder);
    CreateFoldersDurably(folder);
    SecretBuffer key = Table::Create(folder / kTavikTableFile, password, cost, textSize);
    session.DefineAlias(kTavikAlias, folder);
    return key;
}

} // namespace vm::engine

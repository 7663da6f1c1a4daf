#include "TableImpl.h"

#include "BusyScope.h"
#include "EngineError.h"
#include "TableCopy.h"
#include "TableWorkingCopy.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

namespace {

// The working copy of a password change is "<table>.rekey-XXXXXX" (with SQLite's "-journal" beside
// it while it is written): a name the engine recognises, so a change that was killed leaves nothing
// the next open does not remove.
constexpr std::string_view kWorkingCopyInfix = ".rekey-";

// The file the table's path names, through any symbolic links: that file is the one the user
// keeps (in a synced folder, say), so that is the one to replace.
std::filesystem::path RealFile(const std::filesystem::path& table) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(table, error);
    if (error)
        throw EngineError(ErrorCode::Storage,
                          "Could not resolve the table " + table.string() + ": " + error.message() + ".");
    return real;
}

} // namespace

void RemoveStalePasswordChanges(const std::filesystem::path& table) {
    char resolved[PATH_MAX];
    if (::realpath(table.c_str(), resolved))
        RemoveStaleNamedCopies(resolved, kWorkingCopyInfix);
}

std::optional<KeyOfCopy> KeyOpening(std::string_view password, const std::vector<std::filesystem::path>& copies) {
    std::vector<Salt> tried;
    for (const std::filesystem::path& copy : copies) {
        TableFileInfo info;
        try {
            info = InspectTableFile(copy);
        } catch (const EngineError&) {
            continue; // not a table: it has no key to share
        }
        if (!info.Protected || !CostOfSalt(info.FileSalt) ||
            std::find(tried.begin(), tried.end(), info.FileSalt) != tried.end())
            continue;
        tried.push_back(info.FileSalt);
        SecretBuffer keyText = DeriveKeyText(password, info.FileSalt);
        Connection probe(copy, Connection::Access::ReadOnly, {});
        probe.Key(keyText);
        if (probe.SchemaReadable())
            return KeyOfCopy{info.FileSalt, std::move(keyText)};
    }
    return std::nullopt;
}

void Table::ChangePassword(std::optional<std::string_view> newPassword, KdfCost cost,
                           const std::vector<std::filesystem::path>& sameKeyAs) {
    Impl& d = *FImpl;
    d.RequireWritable();
    // The file is replaced by a new one: another process would go on reading the old one.
    if (d.FMode != OpenMode::Exclusive)
        throw EngineError(ErrorCode::TableInUse,
                          "The password of " + d.FPath.string() +
                              " can only be changed while no other program has it open.");
    // The new file is made from the one at the path, never from one another program replaced.
    d.FollowBeforeWrite(*this);
    SecretBuffer keyText;
    Salt salt{};
    if (newPassword) {
        BusyScope busy(d.FBusy);
        if (const std::optional<KeyOfCopy> shared = KeyOpening(*newPassword, sameKeyAs)) {
            salt = shared->FileSalt;
            keyText = SecretBuffer(shared->KeyText.View());
        } else {
            salt = MakeSalt(CheckedCost(cost));
            keyText = DeriveKeyText(*newPassword, salt);
        }
    }

    const std::filesystem::path real = RealFile(d.FPath);
    struct stat owner {};
    if (::stat(real.c_str(), &owner) != 0)
        throw EngineError(ErrorCode::Storage,
                          "Could not read " + real.string() + ": " + std::strerror(errno) + ".");
    {
        TableWorkingCopy copy(real, kWorkingCopyInfix);
        CopyTableInto(d.FDb, copy.Path(), keyText.View());
        copy.KeepOwnership(owner);
        copy.Commit(ExistingTarget::Replace);
    }
    d.Disconnect();
    d.FProtected = newPassword.has_value();
    d.RememberFileIdentity(); // the new file is this table's from now on
    d.ConnectWithKey(newPassword ? &keyText : nullptr);
    d.FSalt = salt;
}

} // namespace vm::engine

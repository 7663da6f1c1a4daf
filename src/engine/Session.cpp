#include "Session.h"

#include "AliasFile.h"
#include "EngineError.h"
#include "StorageLibrary.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vm::engine {

namespace {

// An XDG base folder: the variable when it holds an absolute path, else the fallback under $HOME.
std::filesystem::path XdgFolder(const char* variable, const char* underHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / underHome;
}

} // namespace

Session Session::Start() {
    return Start(DefaultConfigFile());
}

Session Session::Start(const std::filesystem::path& configFile) {
    StartStorageLibrary();
    Session session;
    session.FConfigFile = configFile;
    session.FAliases = ReadAliasFile(configFile);
    return session;
}

std::filesystem::path Session::DefaultConfigFile() {
    return XdgFolder("XDG_CONFIG_HOME", ".config") / "velmoran" / "aliases.conf";
}

std::filesystem::path Session::DefaultDataDir() {
    return XdgFolder("XDG_DATA_HOME", ".local/share") / "velmoran";
}

bool Session::HasAlias(const std::string& alias) const {
    for (const auto& [name, path] : FAliases)
        if (SameAliasName(name, alias))
            return true;
    return false;
}

std::filesystem::path Session::AliasPath(const std::string& alias) const {
    for (const auto& [name, path] : FAliases)
        if (SameAliasName(name, alias))
            return path;
    throw EngineError(ErrorCode::UnknownAlias,
                      "Unknown database alias: " + alias + ". Create it with 'velmoran-db init'.");
}

std::filesystem::path Session::TablePath(const std::string& alias, const std::string& tableName) const {
    return AliasPath(alias) / tableName;
}

void Session::DefineAlias(const std::string& alias, const std::filesystem::path& dir) {
    const std::filesystem::path absolute = std::filesystem::absolute(dir);
    WriteAlias(FConfigFile, alias, absolute);
    for (auto it = FAliases.begin(); it != FAliases.end(); ++it)
        if (SameAliasName(it->first, alias)) {
            FAliases.erase(it);
            break;
        }
    FAliases[alias] = absolute;
}

} // namespace vm::engine

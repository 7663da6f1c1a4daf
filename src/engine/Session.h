#pragma once
// The engine's start-up and its aliases: reads the aliases file, resolves an alias to its table folder.

#include <filesystem>
#include <map>
#include <string>

namespace vm::engine {

class Session {
public:
    // Starts the engine: initialises the storage library and reads the aliases file when it exists.
    // A missing file means "no aliases"; an unreadable or malformed one is ErrorCode::EngineStart.
    static Session Start();
    static Session Start(const std::filesystem::path& configFile);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/velmoran/aliases.conf
    static std::filesystem::path DefaultConfigFile();
    // ${XDG_DATA_HOME:-$HOME/.local/share}/velmoran
    static std::filesystem::path DefaultDataDir();

    bool HasAlias(const std::string& alias) const;
    // The folder an alias names; ErrorCode::UnknownAlias when it is not defined.
    std::filesystem::path AliasPath(const std::string& alias) const;
    // The file of a table in an alias: the table name is the file name in the alias folder.
    std::filesystem::path TablePath(const std::string& alias, const std::string& tableName) const;

    // Adds or replaces an alias and rewrites the aliases file (velmoran-db init).
    void DefineAlias(const std::string& alias, const std::filesystem::path& dir);

    const std::filesystem::path& ConfigFile() const { return FConfigFile; }

private:
    std::filesystem::path FConfigFile;
    std::map<std::string, std::filesystem::path> FAliases;
};

} // namespace vm::engine

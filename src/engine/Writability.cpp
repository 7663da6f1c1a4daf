#include "OpenOptions.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::engine {

std::string UnwritableReason(const std::filesystem::path& table) {
    std::filesystem::path folder = table.parent_path();
    if (folder.empty())
        folder = ".";
    if (::access(table.c_str(), W_OK) != 0)
        return "the file is not writable";
    if (::access(folder.c_str(), W_OK) != 0)
        return "its folder " + folder.string() + " is not writable";
    // A commit is safe from a power cut only once the folder that holds the journal is flushed, and
    // flushing a folder takes opening it for reading: the storage library would skip the flush of a
    // folder it cannot open and report the commit done all the same.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        struct stat info {};
        char mode[8] = "unknown";
        if (::stat(folder.c_str(), &info) == 0)
            std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
        return "its folder " + folder.string() + " cannot be read (permissions " + mode +
               "), and a change is safe from a power cut only once that folder is flushed: "
               "give your user read permission on it";
    }
    ::close(fd);
    return {};
}

bool IsWritableLocation(const std::filesystem::path& table) {
    return UnwritableReason(table).empty();
}

} // namespace vm::engine

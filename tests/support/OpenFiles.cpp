#include "OpenFiles.h"

#include <dirent.h>
#include <string>
#include <unistd.h>

QStringList FilesOpenBy(qint64 pid) {
    QStringList files;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    DIR* dir = ::opendir(fds.c_str());
    if (!dir)
        return files;
    while (const dirent* entry = ::readdir(dir)) {
        char target[4096];
        const std::string link = fds + "/" + entry->d_name;
        const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
        if (size > 0)
            files << QString::fromLocal8Bit(target, static_cast<int>(size));
    }
    ::closedir(dir);
    return files;
}

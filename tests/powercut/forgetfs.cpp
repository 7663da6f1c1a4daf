// forgetfs: a file system in memory that forgets, on command, everything a power cut would take.
//
// Every file and folder has two states. The live state is what programs see. The durable state is
// what the disk would hold: a file's bytes become durable when the file is flushed (fsync, fdatasync,
// a write through O_SYNC or O_DSYNC), a folder's names (create, link, unlink, rename, mkdir, rmdir)
// when the folder is flushed. Until then the file keeps its unflushed writes and truncations in order,
// and the folder its unflushed name changes in order, so that a cut can decide what of them reached
// the disk:
//   clean     nothing unflushed survives
//   torn      the last unflushed write of each file reaches the disk in part: whole 512-byte sectors
//             from its start, never all of it
//   scatter   each unflushed 512-byte sector and truncation reaches the disk or not, at random
//   namespace each folder's unflushed name changes survive up to a random point in their order, as a
//             metadata journal keeps them, and unflushed data scatters as above
//   garbage   each unflushed sector reaches the disk, is lost, or holds random bytes instead (a
//             drive that lost power mid-write), one in three each; truncations at random
// Sectors are 512 bytes, or 4,096 after "sector 4096".
// After a cut the power stays off: every operation fails with EIO until "restore", and the files
// opened before the cut stay dead. Then the durable state is served. A process other than the one
// that started us is stopped (SIGKILL) at its first operation after the cut, closing a file apart,
// as it would be by a real power cut: otherwise an error it cannot see (SQLite goes on when the
// folder it would flush cannot be opened) could let it report as done what never reached the disk.
//
// Commands, one a line on standard input; each gets one line of answer on standard output:
//   arm N MODE SEED [arriving]
//                     cut right after the Nth durable operation from now, or with "arriving" as
//                     it arrives, before any of it is done (the flush then fails)  -> "armed"
//   sector BYTES      the sector size of torn, scattered and garbled writes: 512 or 4096 -> "sector BYTES"
//   cut MODE SEED     cut now                                             -> "cut COUNT OPERATION"
//   restore           power on, serving what survived; disarms             -> "restored"
//   count             durable operations since the last arm               -> "count N"
//   stats             totals                                              -> "stats KEY=VALUE ..."
// An armed cut reports itself with "cut COUNT OPERATION" when it fires. End of input unmounts.
//   forgetfs MOUNTPOINT

#define FUSE_USE_VERSION 31

#include <fuse.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

enum class CutMode { Clean, Torn, Scatter, Namespace, Garbage };

std::optional<CutMode> ParseMode(const std::string& name) {
    if (name == "clean")
        return CutMode::Clean;
    if (name == "torn")
        return CutMode::Torn;
    if (name == "scatter")
        return CutMode::Scatter;
    if (name == "namespace")
        return CutMode::Namespace;
    if (name == "garbage")
        return CutMode::Garbage;
    return std::nullopt;
}

struct Node;
using NodePtr = std::shared_ptr<Node>;

// An unflushed change of a file's bytes: a write, or a truncation to Size.
struct DataChange {
    bool Truncate = false;
    std::uint64_t Offset = 0;
    std::string Bytes;
    std::uint64_t Size = 0;
};

// An unflushed change of a folder's names, applied whole: each name gets the node or (null) goes.
struct NameChange {
    std::vector<std::pair<std::string, NodePtr>> Names;
};

struct Attributes {
    mode_t Mode = 0;
    uid_t Uid = 0;
    gid_t Gid = 0;
};

struct Node {
    std::uint64_t Id = 0;
    mode_t Type = S_IFREG; // S_IFREG, S_IFDIR or S_IFLNK
    Attributes Live;
    Attributes Durable;
    timespec Modified{};
    timespec Changed{};
    timespec Accessed{};
    // Regular files.
    std::string LiveBytes;
    std::string DurableBytes;
    std::vector<DataChange> PendingData;
    // Folders.
    std::map<std::string, NodePtr> LiveNames;
    std::map<std::string, NodePtr> DurableNames;
    std::vector<NameChange> PendingNames;
    // Symbolic links: fixed when made.
    std::string Target;
};

struct Handle {
    NodePtr Target;
    std::uint64_t Generation = 0;
    bool SyncWrites = false; // O_SYNC or O_DSYNC
    std::string Path;        // as opened, for the cut's report
};

struct State {
    std::mutex Lock;
    NodePtr Root;
    std::uint64_t NextId = 1;
    std::map<std::uint64_t, Handle> Handles;
    std::uint64_t NextHandle = 1;
    std::uint64_t Generation = 1; // bumped by every cut: older handles are dead
    bool PowerOff = false;

    std::uint64_t DurableCount = 0; // since the last arm
    std::optional<std::uint64_t> CutAt;
    CutMode ArmedMode = CutMode::Clean;
    std::uint32_t ArmedSeed = 0;
    bool ArmedOnArrival = false; // the cut comes as the operation arrives, before it is done
    std::uint64_t Sector = 512;

    std::map<std::string, std::uint64_t> Totals;
};

State gState;

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

void Answer(const std::string& line) {
    // One write per line, so the harness never reads half of one.
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(STDOUT_FILENO, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<std::size_t>(wrote);
    }
}

// A node owned by `uid` and `gid`: the root's are ours, every other the caller's of the request.
NodePtr MakeNode(mode_t type, mode_t mode, uid_t uid, gid_t gid) {
    auto node = std::make_shared<Node>();
    node->Id = gState.NextId++;
    node->Type = type;
    node->Live.Mode = mode & 07777;
    node->Live.Uid = uid;
    node->Live.Gid = gid;
    // A new node reaches the disk with the attributes it was made with, whenever its name does.
    node->Durable = node->Live;
    node->Modified = node->Changed = node->Accessed = Now();
    return node;
}

// Only valid while a request is being served.
NodePtr MakeNode(mode_t type, mode_t mode) {
    const fuse_context* context = fuse_get_context();
    return MakeNode(type, mode, context->uid, context->gid);
}

// --- Paths -------------------------------------------------------------------------------------

std::vector<std::string> SplitPath(const char* path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char* c = path; *c; ++c) {
        if (*c == '/') {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += *c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

NodePtr Find(const char* path) {
    if (!path)
        return nullptr;
    NodePtr node = gState.Root;
    for (const std::string& part : SplitPath(path)) {
        if (node->Type != S_IFDIR)
            return nullptr;
        const auto found = node->LiveNames.find(part);
        if (found == node->LiveNames.end())
            return nullptr;
        node = found->second;
    }
    return node;
}

// The folder holding `path` and the last name in it; no folder when it does not exist.
std::pair<NodePtr, std::string> FindParent(const char* path) {
    std::vector<std::string> parts = SplitPath(path);
    if (parts.empty())
        return {nullptr, {}};
    const std::string name = parts.back();
    parts.pop_back();
    NodePtr folder = gState.Root;
    for (const std::string& part : parts) {
        const auto found = folder->LiveNames.find(part);
        if (found == folder->LiveNames.end() || found->second->Type != S_IFDIR)
            return {nullptr, name};
        folder = found->second;
    }
    return {folder, name};
}

// The node an operation works on: the open handle's when there is one (an unlinked file stays
// usable), else the path's.
int Resolve(const char* path, const fuse_file_info* fi, NodePtr& node) {
    if (gState.PowerOff)
        return -EIO;
    if (fi && fi->fh) {
        const auto found = gState.Handles.find(fi->fh);
        if (found == gState.Handles.end() || found->second.Generation != gState.Generation)
            return -EIO;
        node = found->second.Target;
        return 0;
    }
    node = Find(path);
    return node ? 0 : -ENOENT;
}

// --- Changes and flushing -----------------------------------------------------------------------

void ChangeNames(const NodePtr& folder, NameChange change) {
    for (const auto& [name, node] : change.Names) {
        if (node)
            folder->LiveNames[name] = node;
        else
            folder->LiveNames.erase(name);
    }
    folder->PendingNames.push_back(std::move(change));
    folder->Modified = folder->Changed = Now();
}

void WriteBytes(std::string& bytes, std::uint64_t offset, const std::string& data) {
    if (bytes.size() < offset + data.size())
        bytes.resize(offset + data.size(), '\0');
    std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

void FlushFile(Node& node) {
    node.DurableBytes = node.LiveBytes;
    node.PendingData.clear();
    node.Durable = node.Live;
}

void FlushFolder(Node& folder) {
    folder.DurableNames = folder.LiveNames;
    folder.PendingNames.clear();
    folder.Durable = folder.Live;
}

void Cut(CutMode mode, std::uint32_t seed);

// Counts a durable operation once done and cuts the power when it is the armed one.
void Durable(const std::string& what) {
    ++gState.DurableCount;
    ++gState.Totals["durable"];
    if (gState.CutAt && gState.DurableCount == *gState.CutAt) {
        gState.CutAt.reset();
        Cut(gState.ArmedMode, gState.ArmedSeed);
        Answer("cut " + std::to_string(gState.DurableCount) + " " + what);
    }
}

// True when the power goes off as this durable operation arrives, armed "arriving": it is counted
// and none of it is done (every write it would have made durable is still pending at the cut).
bool CutOnArrival(const std::string& what) {
    if (!gState.ArmedOnArrival || !gState.CutAt || gState.DurableCount + 1 != *gState.CutAt)
        return false;
    ++gState.DurableCount;
    ++gState.Totals["durable"];
    ++gState.Totals["cuts-arriving"];
    gState.CutAt.reset();
    Cut(gState.ArmedMode, gState.ArmedSeed);
    Answer("cut " + std::to_string(gState.DurableCount) + " " + what);
    return true;
}

// --- The cut ---------------------------------------------------------------------------------------

// Applies the sectors of a write that `keep` lets through.
template <typename Keep>
void ApplySectors(std::string& bytes, const DataChange& write, Keep keep) {
    const std::uint64_t end = write.Offset + write.Bytes.size();
    for (std::uint64_t start = write.Offset; start < end;) {
        const std::uint64_t sectorEnd = std::min(end, (start / gState.Sector + 1) * gState.Sector);
        if (keep(start, sectorEnd))
            WriteBytes(bytes, start,
                       write.Bytes.substr(static_cast<std::size_t>(start - write.Offset),
                                          static_cast<std::size_t>(sectorEnd - start)));
        start = sectorEnd;
    }
}

// What the disk holds of a file after the cut.
std::string SurvivingBytes(const Node& node, CutMode mode, std::mt19937& random) {
    std::string bytes = node.DurableBytes;
    if (node.PendingData.empty() || mode == CutMode::Clean)
        return bytes;
    if (mode == CutMode::Torn) {
        const DataChange& last = node.PendingData.back();
        if (last.Truncate || last.Bytes.empty())
            return bytes;
        // The sectors the write touches, and how many of them from its start made it: never all.
        const std::uint64_t first = last.Offset / gState.Sector;
        const std::uint64_t sectors = (last.Offset + last.Bytes.size() - 1) / gState.Sector - first + 1;
        const std::uint64_t kept = random() % sectors;
        ApplySectors(bytes, last, [&](std::uint64_t start, std::uint64_t) {
            return start / gState.Sector - first < kept;
        });
        ++gState.Totals["torn-writes"];
        return bytes;
    }
    for (const DataChange& change : node.PendingData) {
        if (change.Truncate) {
            if (random() % 2)
                bytes.resize(static_cast<std::size_t>(change.Size), '\0');
            continue;
        }
        if (mode != CutMode::Garbage) {
            ApplySectors(bytes, change, [&](std::uint64_t, std::uint64_t) { return random() % 2 == 0; });
            continue;
        }
        DataChange garbled = change;
        for (std::uint64_t start = change.Offset; start < change.Offset + change.Bytes.size();) {
            const std::uint64_t sectorEnd =
                std::min<std::uint64_t>(change.Offset + change.Bytes.size(), (start / gState.Sector + 1) * gState.Sector);
            const unsigned fate = random() % 3; // 0 written, 1 lost, 2 random bytes
            for (std::uint64_t at = start; at < sectorEnd; ++at) {
                char& byte = garbled.Bytes[static_cast<std::size_t>(at - change.Offset)];
                if (fate == 1)
                    byte = at < bytes.size() ? bytes[static_cast<std::size_t>(at)] : '\0';
                else if (fate == 2)
                    byte = static_cast<char>(random());
            }
            gState.Totals["garbled-sectors"] += fate == 2;
            start = sectorEnd;
        }
        ApplySectors(bytes, garbled, [](std::uint64_t, std::uint64_t) { return true; });
    }
    ++gState.Totals[mode == CutMode::Garbage ? "garbled-files" : "scattered-files"];
    return bytes;
}

std::map<std::string, NodePtr> SurvivingNames(const Node& folder, CutMode mode, std::mt19937& random) {
    std::map<std::string, NodePtr> names = folder.DurableNames;
    if (mode != CutMode::Namespace || folder.PendingNames.empty())
        return names;
    const std::size_t kept = random() % (folder.PendingNames.size() + 1);
    for (std::size_t i = 0; i < kept; ++i)
        for (const auto& [name, node] : folder.PendingNames[i].Names) {
            if (node)
                names[name] = node;
            else
                names.erase(name);
        }
    gState.Totals["namespace-changes-kept"] += kept;
    return names;
}

// Replaces the live state by what the disk holds after a power cut at this moment, and turns the
// power off. Nodes no surviving name reaches are gone; every open handle dies.
void Cut(CutMode mode, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::set<Node*> done;
    std::vector<NodePtr> folders{gState.Root};
    std::vector<std::pair<NodePtr, std::map<std::string, NodePtr>>> newNames;
    std::vector<std::pair<NodePtr, std::string>> newBytes;
    done.insert(gState.Root.get());
    // First decide everything from the state before the cut, then apply it.
    while (!folders.empty()) {
        const NodePtr folder = folders.back();
        folders.pop_back();
        std::map<std::string, NodePtr> names = SurvivingNames(*folder, mode, random);
        for (const auto& entry : names) {
            const NodePtr& child = entry.second;
            if (!done.insert(child.get()).second)
                continue;
            if (child->Type == S_IFDIR)
                folders.push_back(child);
            else if (child->Type == S_IFREG)
                newBytes.emplace_back(child, SurvivingBytes(*child, mode, random));
        }
        newNames.emplace_back(folder, std::move(names));
    }
    for (auto& [folder, names] : newNames) {
        folder->LiveNames = names;
        folder->DurableNames = std::move(names);
        folder->PendingNames.clear();
        folder->Live = folder->Durable;
    }
    for (auto& [file, bytes] : newBytes) {
        file->LiveBytes = bytes;
        file->DurableBytes = std::move(bytes);
        file->PendingData.clear();
        file->Live = file->Durable;
    }
    gState.Handles.clear();
    ++gState.Generation;
    gState.PowerOff = true;
    ++gState.Totals["cuts"];
}

// --- File system operations ------------------------------------------------------------------------

void FillStat(const Node& node, struct stat* st) {
    std::memset(st, 0, sizeof *st);
    st->st_ino = node.Id;
    st->st_mode = node.Type | node.Live.Mode;
    st->st_nlink = node.Type == S_IFDIR ? 2 : 1;
    st->st_uid = node.Live.Uid;
    st->st_gid = node.Live.Gid;
    if (node.Type == S_IFREG)
        st->st_size = static_cast<off_t>(node.LiveBytes.size());
    else if (node.Type == S_IFLNK)
        st->st_size = static_cast<off_t>(node.Target.size());
    else
        st->st_size = 4096;
    st->st_blksize = 4096;
    st->st_blocks = (st->st_size + 511) / 512;
    st->st_mtim = node.Modified;
    st->st_ctim = node.Changed;
    st->st_atim = node.Accessed;
}

int DoGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    FillStat(*node, st);
    return 0;
}

int DoAccess(const char* path, int) {
    NodePtr node;
    return Resolve(path, nullptr, node);
}

int DoReadlink(const char* path, char* buffer, size_t size) {
    NodePtr node;
    if (const int rc = Resolve(path, nullptr, node))
        return rc;
    if (node->Type != S_IFLNK)
        return -EINVAL;
    if (size == 0)
        return -EINVAL;
    const std::size_t n = std::min(size - 1, node->Target.size());
    std::memcpy(buffer, node->Target.data(), n);
    buffer[n] = '\0';
    return 0;
}

std::uint64_t NewHandle(const NodePtr& node, int flags, const char* path) {
    const std::uint64_t id = gState.NextHandle++;
    gState.Handles[id] = Handle{node, gState.Generation, (flags & (O_SYNC | O_DSYNC)) != 0, path ? path : "?"};
    return id;
}

// The path an open file had, for reports (the kernel sends none for an open file's operations).
std::string PathOf(const char* path, const fuse_file_info* fi) {
    if (path)
        return path;
    const auto found = fi ? gState.Handles.find(fi->fh) : gState.Handles.end();
    return found == gState.Handles.end() ? "?" : found->second.Path;
}

// Adds a new node under `path`: an unflushed name change of its folder.
int AddNode(const char* path, const NodePtr& node) {
    if (gState.PowerOff)
        return -EIO;
    auto [folder, name] = FindParent(path);
    if (!folder)
        return -ENOENT;
    if (folder->LiveNames.count(name))
        return -EEXIST;
    ChangeNames(folder, NameChange{{{name, node}}});
    return 0;
}

int DoMknod(const char* path, mode_t mode, dev_t) {
    if (!S_ISREG(mode))
        return -EPERM;
    return AddNode(path, MakeNode(S_IFREG, mode));
}

int DoCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    const NodePtr node = MakeNode(S_IFREG, mode);
    if (const int rc = AddNode(path, node))
        return rc;
    fi->fh = NewHandle(node, fi->flags, path);
    fi->direct_io = 1;
    return 0;
}

int DoMkdir(const char* path, mode_t mode) {
    return AddNode(path, MakeNode(S_IFDIR, mode));
}

int DoSymlink(const char* target, const char* path) {
    const NodePtr node = MakeNode(S_IFLNK, 0777);
    node->Target = target;
    return AddNode(path, node);
}

int DoLink(const char* from, const char* to) {
    NodePtr node;
    if (const int rc = Resolve(from, nullptr, node))
        return rc;
    if (node->Type == S_IFDIR)
        return -EPERM;
    return AddNode(to, node);
}

int RemoveName(const char* path, bool folderWanted) {
    NodePtr node;
    if (const int rc = Resolve(path, nullptr, node))
        return rc;
    if (folderWanted && node->Type != S_IFDIR)
        return -ENOTDIR;
    if (!folderWanted && node->Type == S_IFDIR)
        return -EISDIR;
    if (folderWanted && !node->LiveNames.empty())
        return -ENOTEMPTY;
    auto [folder, name] = FindParent(path);
    if (!folder)
        return -EBUSY; // the root
    ChangeNames(folder, NameChange{{{name, nullptr}}});
    return 0;
}

int DoUnlink(const char* path) {
    return RemoveName(path, false);
}

int DoRmdir(const char* path) {
    return RemoveName(path, true);
}

int DoRename(const char* from, const char* to, unsigned int flags) {
    NodePtr node;
    if (const int rc = Resolve(from, nullptr, node))
        return rc;
    if (flags & ~static_cast<unsigned>(RENAME_NOREPLACE | RENAME_EXCHANGE))
        return -EINVAL;
    auto [fromFolder, fromName] = FindParent(from);
    auto [toFolder, toName] = FindParent(to);
    if (!fromFolder)
        return -EBUSY; // the root
    if (!toFolder)
        return -ENOENT;
    const auto existing = toFolder->LiveNames.find(toName);
    const NodePtr replaced = existing == toFolder->LiveNames.end() ? nullptr : existing->second;
    if (replaced == node)
        return 0;
    if ((flags & RENAME_NOREPLACE) && replaced)
        return -EEXIST;
    if ((flags & RENAME_EXCHANGE) && !replaced)
        return -ENOENT;
    if (!(flags & RENAME_EXCHANGE) && replaced) {
        if (replaced->Type == S_IFDIR && node->Type != S_IFDIR)
            return -EISDIR;
        if (replaced->Type != S_IFDIR && node->Type == S_IFDIR)
            return -ENOTDIR;
        if (replaced->Type == S_IFDIR && !replaced->LiveNames.empty())
            return -ENOTEMPTY;
    }
    // A folder moved into itself is refused by the kernel before it reaches us.
    const NodePtr left = (flags & RENAME_EXCHANGE) ? replaced : nullptr;
    if (fromFolder == toFolder) {
        ChangeNames(fromFolder, NameChange{{{fromName, left}, {toName, node}}});
    } else {
        // Two folders, two journals: each keeps its half of the move.
        ChangeNames(fromFolder, NameChange{{{fromName, left}}});
        ChangeNames(toFolder, NameChange{{{toName, node}}});
    }
    node->Changed = Now();
    return 0;
}

int DoChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    node->Live.Mode = mode & 07777;
    node->Changed = Now();
    return 0;
}

int DoChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    if (uid != static_cast<uid_t>(-1))
        node->Live.Uid = uid;
    if (gid != static_cast<gid_t>(-1))
        node->Live.Gid = gid;
    node->Changed = Now();
    return 0;
}

int DoTruncate(const char* path, off_t size, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    if (node->Type != S_IFREG)
        return -EISDIR;
    if (size < 0)
        return -EINVAL;
    node->LiveBytes.resize(static_cast<std::size_t>(size), '\0');
    DataChange change;
    change.Truncate = true;
    change.Size = static_cast<std::uint64_t>(size);
    node->PendingData.push_back(change);
    node->Modified = node->Changed = Now();
    return 0;
}

int DoUtimens(const char* path, const timespec times[2], fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    const timespec now = Now();
    auto pick = [&](const timespec& t, const timespec& old) {
        if (t.tv_nsec == UTIME_NOW)
            return now;
        if (t.tv_nsec == UTIME_OMIT)
            return old;
        return t;
    };
    node->Accessed = pick(times[0], node->Accessed);
    node->Modified = pick(times[1], node->Modified);
    node->Changed = now;
    return 0;
}

int DoOpen(const char* path, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, nullptr, node))
        return rc;
    if (node->Type == S_IFDIR)
        return -EISDIR;
    fi->fh = NewHandle(node, fi->flags, path);
    // No page cache: after a cut the kernel must not show bytes the disk lost.
    fi->direct_io = 1;
    return 0;
}

int DoRead(const char*, char* buffer, size_t size, off_t offset, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(nullptr, fi, node))
        return rc;
    const std::string& bytes = node->LiveBytes;
    if (offset < 0 || static_cast<std::size_t>(offset) >= bytes.size())
        return 0;
    const std::size_t n = std::min(size, bytes.size() - static_cast<std::size_t>(offset));
    std::memcpy(buffer, bytes.data() + offset, n);
    return static_cast<int>(n);
}

int DoWrite(const char* path, const char* data, size_t size, off_t offset, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(nullptr, fi, node))
        return rc;
    if (offset < 0)
        return -EINVAL;
    DataChange change;
    change.Offset = static_cast<std::uint64_t>(offset);
    change.Bytes.assign(data, size);
    WriteBytes(node->LiveBytes, change.Offset, change.Bytes);
    node->PendingData.push_back(std::move(change));
    node->Modified = node->Changed = Now();
    if (gState.Handles[fi->fh].SyncWrites) {
        if (CutOnArrival("write-sync " + PathOf(path, fi)))
            return -EIO;
        FlushFile(*node);
        Durable("write-sync " + PathOf(path, fi));
    }
    return static_cast<int>(size);
}

int DoStatfs(const char*, struct statvfs* st) {
    if (gState.PowerOff)
        return -EIO;
    std::memset(st, 0, sizeof *st);
    st->f_bsize = st->f_frsize = 4096;
    st->f_blocks = st->f_bfree = st->f_bavail = 1u << 24;
    st->f_files = st->f_ffree = st->f_favail = 1u << 20;
    st->f_namemax = 255;
    return 0;
}

int DoFlush(const char*, fuse_file_info* fi) {
    NodePtr node;
    return Resolve(nullptr, fi, node);
}

int DoRelease(const char*, fuse_file_info* fi) {
    gState.Handles.erase(fi->fh);
    return 0;
}

int DoFsync(const char* path, int, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    if (CutOnArrival("fsync " + PathOf(path, fi)))
        return -EIO;
    FlushFile(*node);
    ++gState.Totals["fsync"];
    Durable("fsync " + PathOf(path, fi));
    return 0;
}

int DoOpendir(const char* path, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, nullptr, node))
        return rc;
    if (node->Type != S_IFDIR)
        return -ENOTDIR;
    fi->fh = NewHandle(node, 0, path);
    return 0;
}

int DoReaddir(const char*, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info* fi,
              fuse_readdir_flags) {
    NodePtr node;
    if (const int rc = Resolve(nullptr, fi, node))
        return rc;
    fill(buffer, ".", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    fill(buffer, "..", nullptr, 0, static_cast<fuse_fill_dir_flags>(0));
    for (const auto& entry : node->LiveNames) {
        struct stat st;
        FillStat(*entry.second, &st);
        if (fill(buffer, entry.first.c_str(), &st, 0, static_cast<fuse_fill_dir_flags>(0)))
            break;
    }
    return 0;
}

int DoReleasedir(const char*, fuse_file_info* fi) {
    gState.Handles.erase(fi->fh);
    return 0;
}

int DoFsyncdir(const char* path, int, fuse_file_info* fi) {
    NodePtr node;
    if (const int rc = Resolve(path, fi, node))
        return rc;
    if (CutOnArrival("fsyncdir " + PathOf(path, fi)))
        return -EIO;
    FlushFolder(*node);
    ++gState.Totals["fsyncdir"];
    Durable("fsyncdir " + PathOf(path, fi));
    return 0;
}

void* DoInit(fuse_conn_info*, fuse_config* cfg) {
    // Nothing cached in the kernel: after a cut every name and size is asked anew.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    cfg->use_ino = 1;
    cfg->hard_remove = 1; // an unlinked open file stays reachable through its handle, not a hidden name
    cfg->nullpath_ok = 1;
    cfg->direct_io = 1;
    return nullptr;
}

// With the power off, the process asking is stopped where it is; the one that started us (a test
// of the power-off errors) gets them.
void StopRequesterWhilePowerIsOff() {
    if (!gState.PowerOff)
        return;
    const fuse_context* context = fuse_get_context();
    if (context && context->pid > 0 && context->pid != ::getppid()) {
        ::kill(context->pid, SIGKILL);
        ++gState.Totals["stopped"];
    }
}

// Every operation runs under the one lock the command thread takes too.
template <auto Operation, typename... Args>
int Locked(Args... args) {
    std::lock_guard<std::mutex> guard(gState.Lock);
    ++gState.Totals["operations"];
    StopRequesterWhilePowerIsOff();
    return Operation(args...);
}

// Closing a file: a process that is ending only lets go of its files, and its exit status must
// stay the one it chose.
template <auto Operation, typename... Args>
int LockedClose(Args... args) {
    std::lock_guard<std::mutex> guard(gState.Lock);
    ++gState.Totals["operations"];
    return Operation(args...);
}

fuse_operations MakeOperations() {
    fuse_operations ops{};
    ops.getattr = Locked<DoGetattr, const char*, struct stat*, fuse_file_info*>;
    ops.readlink = Locked<DoReadlink, const char*, char*, size_t>;
    ops.mknod = Locked<DoMknod, const char*, mode_t, dev_t>;
    ops.mkdir = Locked<DoMkdir, const char*, mode_t>;
    ops.unlink = Locked<DoUnlink, const char*>;
    ops.rmdir = Locked<DoRmdir, const char*>;
    ops.symlink = Locked<DoSymlink, const char*, const char*>;
    ops.rename = Locked<DoRename, const char*, const char*, unsigned int>;
    ops.link = Locked<DoLink, const char*, const char*>;
    ops.chmod = Locked<DoChmod, const char*, mode_t, fuse_file_info*>;
    ops.chown = Locked<DoChown, const char*, uid_t, gid_t, fuse_file_info*>;
    ops.truncate = Locked<DoTruncate, const char*, off_t, fuse_file_info*>;
    ops.open = Locked<DoOpen, const char*, fuse_file_info*>;
    ops.read = Locked<DoRead, const char*, char*, size_t, off_t, fuse_file_info*>;
    ops.write = Locked<DoWrite, const char*, const char*, size_t, off_t, fuse_file_info*>;
    ops.statfs = Locked<DoStatfs, const char*, struct statvfs*>;
    ops.flush = LockedClose<DoFlush, const char*, fuse_file_info*>;
    ops.release = LockedClose<DoRelease, const char*, fuse_file_info*>;
    ops.fsync = Locked<DoFsync, const char*, int, fuse_file_info*>;
    ops.opendir = Locked<DoOpendir, const char*, fuse_file_info*>;
    ops.readdir = Locked<DoReaddir, const char*, void*, fuse_fill_dir_t, off_t, fuse_file_info*,
                         fuse_readdir_flags>;
    ops.releasedir = LockedClose<DoReleasedir, const char*, fuse_file_info*>;
    ops.fsyncdir = Locked<DoFsyncdir, const char*, int, fuse_file_info*>;
    ops.access = Locked<DoAccess, const char*, int>;
    ops.create = Locked<DoCreate, const char*, mode_t, fuse_file_info*>;
    ops.utimens = Locked<DoUtimens, const char*, const timespec*, fuse_file_info*>;
    ops.init = DoInit;
    return ops;
}

// --- Commands --------------------------------------------------------------------------------------

std::string RunCommand(const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::lock_guard<std::mutex> guard(gState.Lock);
    if (command == "arm" || command == "cut") {
        std::uint64_t n = 0;
        std::string modeName;
        std::uint32_t seed = 0;
        if (command == "arm" && !(in >> n))
            return "error arm N MODE SEED";
        const auto mode = (in >> modeName >> seed) ? ParseMode(modeName) : std::nullopt;
        if (!mode || (command == "arm" && n == 0))
            return "error " + command + (command == "arm" ? " N" : "") + " clean|torn|scatter|namespace|garbage SEED";
        std::string when;
        in >> when;
        if (!when.empty() && (command != "arm" || when != "arriving"))
            return "error unknown word '" + when + "'";
        if (command == "cut") {
            if (gState.PowerOff)
                return "error the power is off";
            gState.CutAt.reset();
            Cut(*mode, seed);
            return "cut " + std::to_string(gState.DurableCount) + " command";
        }
        if (gState.PowerOff)
            return "error the power is off";
        gState.DurableCount = 0;
        gState.CutAt = n;
        gState.ArmedMode = *mode;
        gState.ArmedSeed = seed;
        gState.ArmedOnArrival = when == "arriving";
        return "armed";
    }
    if (command == "restore") {
        gState.PowerOff = false;
        gState.CutAt.reset();
        gState.DurableCount = 0;
        return "restored";
    }
    if (command == "sector") {
        std::uint64_t bytes = 0;
        if (!(in >> bytes) || (bytes != 512 && bytes != 4096))
            return "error sector 512|4096";
        gState.Sector = bytes;
        return "sector " + std::to_string(bytes);
    }
    if (command == "count")
        return "count " + std::to_string(gState.DurableCount);
    if (command == "stats") {
        std::string text = "stats";
        for (const auto& [key, value] : gState.Totals)
            text += " " + key + "=" + std::to_string(value);
        return text;
    }
    return "error unknown command '" + command + "'";
}

void CommandLoop() {
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line.empty())
            continue;
        Answer(RunCommand(line));
    }
    // The harness is gone: unmount (fuse's signal handler ends the loop).
    ::kill(::getpid(), SIGTERM);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: forgetfs MOUNTPOINT\n";
        return 2;
    }
    gState.Root = MakeNode(S_IFDIR, 0755, ::getuid(), ::getgid());
    // One thread serves the mount (fuse_loop), in the foreground of whoever started us.
    // Other users reach the mount too, with the kernel checking each file's owner and mode as a
    // disk's file system would.
    std::vector<std::string> options{argv[0], "-o", "fsname=forgetfs,subtype=forgetfs"};
    if (::geteuid() == 0)
        options.back() += ",allow_other,default_permissions";
    std::vector<char*> args;
    for (std::string& option : options)
        args.push_back(option.data());
    fuse_args fargs = FUSE_ARGS_INIT(static_cast<int>(args.size()), args.data());
    const fuse_operations ops = MakeOperations();
    fuse* fs = fuse_new(&fargs, &ops, sizeof ops, nullptr);
    if (!fs) {
        std::cerr << "forgetfs: could not start\n";
        return 1;
    }
    if (fuse_mount(fs, argv[1]) != 0) {
        std::cerr << "forgetfs: could not mount " << argv[1] << "\n";
        fuse_destroy(fs);
        return 1;
    }
    fuse_set_signal_handlers(fuse_get_session(fs));
    Answer("mounted");
    std::thread commands(CommandLoop);
    commands.detach();
    const int rc = fuse_loop(fs);
    fuse_remove_signal_handlers(fuse_get_session(fs));
    fuse_unmount(fs);
    fuse_destroy(fs);
    std::fflush(stdout);
    ::_exit(rc == 0 ? 0 : 1);
}

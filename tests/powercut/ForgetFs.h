#pragma once
// The forgetting file system (forgetfs.cpp) mounted for a test: started on a folder of its own,
// commanded over its standard input, unmounted when this object goes.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace powercut {

// What a cut keeps of the writes and name changes that were not yet flushed.
enum class CutMode { Clean, Torn, Scatter, Namespace, Garbage };
inline constexpr CutMode kCutModes[] = {CutMode::Clean, CutMode::Torn, CutMode::Scatter, CutMode::Namespace,
                                        CutMode::Garbage};
QString ModeName(CutMode mode);

// "cut COUNT OPERATION": the durable operation the power went off after.
struct CutReport {
    std::uint64_t Count = 0;
    QString Operation;
};

class ForgetFs {
public:
    // Mounts an empty file system on `mountPoint`, which must exist and be empty.
    explicit ForgetFs(const QString& mountPoint);
    ~ForgetFs();
    ForgetFs(const ForgetFs&) = delete;
    ForgetFs& operator=(const ForgetFs&) = delete;

    bool Mounted() const { return FMounted; }
    // Why it is not mounted, or what the daemon said on its error output.
    QString Diagnostics();
    const QString& MountPoint() const { return FMountPoint; }

    // The power goes off right after the nth durable operation from now, or with `arriving` as it
    // arrives, before any of it is done.
    bool Arm(std::uint64_t nth, CutMode mode, std::uint32_t seed, bool arriving = false);
    // The sector size of torn, scattered and garbled writes: 512 or 4096.
    bool SetSector(int bytes);
    // The power goes off now; std::nullopt when it was already off.
    std::optional<CutReport> CutNow(CutMode mode, std::uint32_t seed);
    // The armed cut, once it has fired; waits at most `ms` for it.
    std::optional<CutReport> WaitForCut(int ms);
    // Power on again, serving what the disk kept.
    bool Restore();
    // Durable operations since the last Arm or Restore.
    std::uint64_t Count();
    QString Stats();

private:
    QString Send(const QString& command);
    std::optional<QString> ReadLine(int ms);
    static std::optional<CutReport> ParseCut(const QString& line);

    QString FMountPoint;
    QProcess FDaemon;
    bool FMounted = false;
    QString FFailure;
    std::optional<CutReport> FFired;
};

} // namespace powercut

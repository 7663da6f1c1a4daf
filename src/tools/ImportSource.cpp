#include "ImportSource.h"

#include "engine/EngineError.h"
#include "engine/RegularFile.h"
#include "import/CsvRecords.h"
#include "import/ParadoxReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <istream>
#include <streambuf>
#include <sys/stat.h>
#include <unistd.h>

namespace vm::tools {

namespace {

using engine::EngineError;
using engine::ErrorCode;

std::unique_ptr<std::streambuf> OpenInput(const std::filesystem::path& file) {
    // Judged without blocking first: a FIFO would hang the stream's open, a folder would read as
    // empty.
    const engine::FileDescriptor checked(
        engine::OpenRegularFile(file, O_RDONLY, 0, ErrorCode::TableMissing, "a file to import"));
    if (!checked.Valid())
        throw EngineError(ErrorCode::TableMissing, file.string() + ": cannot open: " + std::strerror(errno));
    auto in = std::make_unique<std::filebuf>();
    if (!in->open(file, std::ios::in | std::ios::binary))
        throw EngineError(ErrorCode::TableMissing, file.string() + ": cannot open: " + std::strerror(errno));
    return in;
}

std::uint64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

// Reads bytes held in memory, with the position the progress bar asks for.
class MemoryStreamBuffer final : public std::streambuf {
public:
    explicit MemoryStreamBuffer(std::string_view bytes) {
        char* start = const_cast<char*>(bytes.data()); // only ever read
        setg(start, start, start + bytes.size());
    }

protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode) override {
        if (from != std::ios_base::cur || offset != 0)
            return pos_type(off_type(-1));
        return pos_type(gptr() - eback());
    }
};

class CsvSource final : public ImportSource {
public:
    CsvSource(std::string name, std::unique_ptr<std::streambuf> bytes, std::uint64_t size,
              import::ImportOptions options, std::shared_ptr<const StreamedInput> keptAlive = nullptr)
        : FKeptAlive(std::move(keptAlive)), FName(std::move(name)), FBytes(std::move(bytes)),
          FIn(FBytes.get()), FSize(size), FReader(FIn, FName, options) {}

    std::optional<engine::Record> Next() override { return FReader.Next(); }
    std::int64_t Place() const override { return FReader.Line(); }
    std::string PlaceName(std::int64_t place) const override { return "line " + std::to_string(place); }
    const std::string& Name() const override { return FName; }
    const std::vector<std::string>& CutFields() const override { return FReader.CutFields(); }
    std::int64_t RecycledLeftOut() const override { return FReader.RecycledLeftOut(); }
    std::int64_t NonLoginsLeftOut() const override { return FReader.NonLoginsLeftOut(); }
    ProgressPosition Position() override {
        const std::streamoff at = FBytes->pubseekoff(0, std::ios::cur, std::ios::in);
        return {at < 0 ? 0 : static_cast<std::uint64_t>(at), FSize};
    }

private:
    std::shared_ptr<const StreamedInput> FKeptAlive; // the bytes FBytes reads, for a streamed input
    std::string FName;
    std::unique_ptr<std::streambuf> FBytes;
    std::istream FIn;
    std::uint64_t FSize;
    import::CsvRecordReader FReader;
};

class ParadoxSource final : public ImportSource {
public:
    ParadoxSource(const std::filesystem::path& file, import::ImportOptions options)
        : FName(file.string()), FReader(import::ParadoxReader::Open(file, options)) {}

    std::optional<engine::Record> Next() override { return FReader->Next(); }
    std::int64_t Place() const override { return FReader->RecordNumber(); }
    std::string PlaceName(std::int64_t place) const override { return "record " + std::to_string(place); }
    const std::string& Name() const override { return FName; }
    const std::vector<std::string>& CutFields() const override { return FReader->CutFields(); }
    ProgressPosition Position() override { return {FReader->RecordNumber(), FReader->RecordCount()}; }

private:
    std::string FName;
    std::unique_ptr<import::ParadoxReader> FReader;
};

} // namespace

bool IsStreamedInput(const std::filesystem::path& file) {
    struct stat info {};
    return file == "-" || (::stat(file.c_str(), &info) == 0 && S_ISFIFO(info.st_mode));
}

std::shared_ptr<const StreamedInput> ReadStreamedInput(const std::filesystem::path& file) {
    const bool standardInput = file == "-";
    auto input = std::make_shared<StreamedInput>();
    input->Name = standardInput ? "standard input" : file.string();
    // A FIFO's open waits for its writer: that is what the user asked for.
    engine::FileDescriptor opened(standardInput ? -1 : ::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!standardInput && !opened.Valid())
        throw EngineError(ErrorCode::TableMissing, input->Name + ": cannot open: " + std::strerror(errno));
    const int fd = standardInput ? STDIN_FILENO : opened.Get();
    engine::SecretBuffer chunk(std::size_t{64} * 1024);
    for (;;) {
        const ssize_t got = ::read(fd, chunk.Data(), chunk.Size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw EngineError(ErrorCode::TableMissing,
                              input->Name + ": cannot read: " + std::strerror(errno));
        if (got == 0)
            break;
        input->Bytes.Append(std::string_view(chunk.Data(), static_cast<std::size_t>(got)));
    }
    return input;
}


std::unique_ptr<ImportSource> OpenCsvSource(const std::filesystem::path& file,
                                            import::ImportOptions options) {
    return std::make_unique<CsvSource>(file.string(), OpenInput(file), SizeOf(file), options);
}

std::unique_ptr<ImportSource> OpenCsvSource(std::shared_ptr<const StreamedInput> input,
                                            import::ImportOptions options) {
    const std::string_view bytes = input->Bytes.View();
    return std::make_unique<CsvSource>(input->Name, std::make_unique<MemoryStreamBuffer>(bytes), bytes.size(),
                                       options, std::move(input));
}

std::unique_ptr<ImportSource> OpenParadoxSource(const std::filesystem::path& file,
                                                import::ImportOptions options) {
    return std::make_unique<ParadoxSource>(file, options);
}

} // namespace vm::tools

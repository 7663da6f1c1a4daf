#include "ImportSource.h"

#include "engine/EngineError.h"
#include "engine/RegularFile.h"
#include "import/CsvRecords.h"
#include "import/KdbxEntries.h"
#include "import/ParadoxReader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>

namespace vm::tools {

namespace {

using engine::EngineError;
using engine::ErrorCode;

std::ifstream OpenInput(const std::filesystem::path& file) {
    // Judged without blocking first: a FIFO would hang the stream's open, a folder would read as
    // empty.
    const engine::FileDescriptor checked(
        engine::OpenRegularFile(file, O_RDONLY, 0, ErrorCode::TableMissing, "a file to import"));
    if (!checked.Valid())
        throw EngineError(ErrorCode::TableMissing, file.string() + ": cannot open: " + std::strerror(errno));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw EngineError(ErrorCode::TableMissing, file.string() + ": cannot open: " + std::strerror(errno));
    return in;
}

std::uint64_t SizeOf(const std::filesystem::path& file) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    return error ? 0 : size;
}

class CsvSource final : public ImportSource {
public:
    CsvSource(const std::filesystem::path& file, import::ImportOptions options)
        : FName(file.string()), FIn(OpenInput(file)), FSize(SizeOf(file)), FReader(FIn, FName, options) {}

    std::optional<engine::Record> Next() override { return FReader.Next(); }
    std::int64_t Place() const override { return FReader.Line(); }
    std::string PlaceName(std::int64_t place) const override { return "line " + std::to_string(place); }
    const std::string& Name() const override { return FName; }
    const std::vector<std::string>& CutFields() const override { return FReader.CutFields(); }
    std::int64_t RecycledLeftOut() const override { return FReader.RecycledLeftOut(); }
    ProgressPosition Position() override {
        const std::streamoff at = FIn.rdbuf()->pubseekoff(0, std::ios::cur, std::ios::in);
        return {at < 0 ? 0 : static_cast<std::uint64_t>(at), FSize};
    }

private:
    std::string FName;
    std::ifstream FIn;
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

class KdbxSource final : public ImportSource {
public:
    KdbxSource(std::shared_ptr<const import::kdbx::KdbxContent> content, import::ImportOptions options)
        : FName(content->File), FReader(std::move(content), options) {}

    std::optional<engine::Record> Next() override { return FReader.Next(); }
    std::int64_t Place() const override { return FReader.EntryNumber(); }
    std::string PlaceName(std::int64_t place) const override { return "entry " + std::to_string(place); }
    const std::string& Name() const override { return FName; }
    const std::vector<std::string>& CutFields() const override { return FReader.CutFields(); }
    std::int64_t RecycledLeftOut() const override { return FReader.RecycledLeftOut(); }
    std::string RecycleBinName() const override { return "the file's recycle bin"; }
    std::int64_t HistoryLeftOut() const override { return FReader.HistoryLeftOut(); }
    ProgressPosition Position() override { return {FReader.Offset(), FReader.Size()}; }

private:
    std::string FName;
    import::kdbx::KdbxEntryReader FReader;
};

} // namespace

std::unique_ptr<ImportSource> OpenKdbxSource(std::shared_ptr<const import::kdbx::KdbxContent> content,
                                             import::ImportOptions options) {
    return std::make_unique<KdbxSource>(std::move(content), options);
}

std::unique_ptr<ImportSource> OpenCsvSource(const std::filesystem::path& file,
                                            import::ImportOptions options) {
    return std::make_unique<CsvSource>(file, options);
}

std::unique_ptr<ImportSource> OpenParadoxSource(const std::filesystem::path& file,
                                                import::ImportOptions options) {
    return std::make_unique<ParadoxSource>(file, options);
}

} // namespace vm::tools

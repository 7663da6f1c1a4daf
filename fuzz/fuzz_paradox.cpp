// libFuzzer target over the import readers. The first input byte chooses the reader (bit 0: CSV,
// else Paradox) and the truncate option (bit 1). For Paradox, a 2-byte little-endian length
// follows, then that many bytes of the table (.DB) and the rest as its memo file (.MB; none when
// empty). Any outcome but a record or an EngineError (a crash, a hang, an out-of-range read under
// the sanitizers, another exception) is a finding.

#include "engine/EngineError.h"
#include "import/ByteSource.h"
#include "import/CsvRecords.h"
#include "import/ParadoxReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

using vm::engine::EngineError;
using vm::import::CsvRecordReader;
using vm::import::ImportOptions;
using vm::import::MemoryByteSource;
using vm::import::ParadoxReader;

namespace {

void ReadCsv(std::string_view input, ImportOptions options) {
    std::istringstream in{std::string(input)};
    CsvRecordReader reader(in, "fuzz.csv", options);
    while (reader.Next()) {
    }
}

void ReadParadox(std::string_view input, ImportOptions options) {
    if (input.size() < 2)
        return;
    const std::size_t declared =
        static_cast<unsigned char>(input[0]) | (static_cast<unsigned char>(input[1]) << 8);
    input.remove_prefix(2);
    const std::string_view table = input.substr(0, declared);
    const std::string_view memo = input.substr(table.size());
    std::unique_ptr<MemoryByteSource> memoSource;
    if (!memo.empty())
        memoSource = std::make_unique<MemoryByteSource>("fuzz.MB", memo);
    ParadoxReader reader(std::make_unique<MemoryByteSource>("fuzz.DB", table), std::move(memoSource),
                         "fuzz.MB", options);
    while (reader.Next()) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    ImportOptions options;
    options.Truncate = (data[0] & 2) != 0;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        if (data[0] & 1)
            ReadCsv(input, options);
        else
            ReadParadox(input, options);
    } catch (const EngineError&) {
        // a refused input is the expected outcome for damage
    }
    return 0;
}

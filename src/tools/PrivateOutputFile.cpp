#include "PrivateOutputFile.h"

#include <sodium.h>

namespace vm::tools {

namespace {

constexpr std::size_t kBufferSize = 1 << 16;

} // namespace

engine::EngineError TargetExists(const std::filesystem::path& target) {
    return engine::EngineError(engine::ErrorCode::TableExists,
                               target.string() + " already exists; export with --force to replace it.");
}

PrivateOutputFile::Buffer::Buffer(engine::WholeFile& file) : FFile(file), FBytes(kBufferSize) {
    setp(FBytes.data(), FBytes.data() + FBytes.size());
}

PrivateOutputFile::Buffer::~Buffer() {
    sodium_memzero(FBytes.data(), FBytes.size());
}

void PrivateOutputFile::Buffer::Flush() {
    const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
    if (used > 0)
        FFile.Write({pbase(), used});
    sodium_memzero(FBytes.data(), used);
    setp(FBytes.data(), FBytes.data() + FBytes.size());
}

PrivateOutputFile::Buffer::int_type PrivateOutputFile::Buffer::overflow(int_type ch) {
    Flush();
    if (!traits_type::eq_int_type(ch, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(ch);
        pbump(1);
    }
    return traits_type::not_eof(ch);
}

int PrivateOutputFile::Buffer::sync() {
    Flush();
    return 0;
}

PrivateOutputFile::PrivateOutputFile(std::filesystem::path target)
    : FTarget(std::move(target)), FFile(FTarget, 0600), FBuffer(FFile), FOut(&FBuffer) {
    // A failed write throws out of the stream rather than setting badbit and going on.
    FOut.exceptions(std::ios::badbit);
}

PrivateOutputFile::~PrivateOutputFile() = default;

void PrivateOutputFile::Commit(bool replace) {
    FBuffer.Flush();
    try {
        FFile.Commit(replace ? engine::ExistingTarget::Replace : engine::ExistingTarget::Refuse);
    } catch (const engine::EngineError& error) {
        if (error.Code() == engine::ErrorCode::TableExists)
            throw TargetExists(FTarget);
        throw;
    }
}

} // namespace vm::tools

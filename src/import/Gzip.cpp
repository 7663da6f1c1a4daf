#include "Gzip.h"

#include <sodium.h>
#include <zlib.h>

#include <new>

namespace vm::import {

using engine::SecretBuffer;

namespace {

constexpr int kGzipWindow = 15 + 16; // the largest window, with the gzip wrapper
constexpr std::size_t kChunk = 1 << 16;

voidpf LockedAlloc(voidpf, uInt items, uInt size) {
    return sodium_allocarray(items, size);
}

void LockedFree(voidpf, voidpf block) {
    sodium_free(block); // wipes the block first
}

z_stream LockedStream() {
    if (sodium_init() < 0)
        throw std::bad_alloc();
    z_stream stream{};
    stream.zalloc = LockedAlloc;
    stream.zfree = LockedFree;
    return stream;
}

// Feeds `input` through a zlib stream into `out`, a chunk of output room at a time: a full output is
// no error, only a call for more room. The last status `step` returned.
template <typename Step> int Pump(z_stream& stream, std::string_view input, SecretBuffer& out, Step step) {
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    stream.avail_in = static_cast<uInt>(input.size());
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t used = out.Size();
        out.Resize(used + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.Data() + used);
        stream.avail_out = static_cast<uInt>(kChunk);
        status = step(stream);
        out.Resize(used + kChunk - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_out == 0)
            status = Z_OK;
    }
    return status;
}

} // namespace

std::optional<SecretBuffer> Gunzip(std::string_view compressed) {
    z_stream stream = LockedStream();
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        throw std::bad_alloc();
    SecretBuffer out(std::string_view{});
    const int status = Pump(stream, compressed, out, [](z_stream& s) { return inflate(&s, Z_NO_FLUSH); });
    const bool whole = status == Z_STREAM_END && stream.avail_in == 0;
    inflateEnd(&stream);
    if (!whole)
        return std::nullopt;
    return out;
}

SecretBuffer Gzip(std::string_view plain) {
    z_stream stream = LockedStream();
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    SecretBuffer out(std::string_view{});
    const int status = Pump(stream, plain, out, [](z_stream& s) { return deflate(&s, Z_FINISH); });
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::bad_alloc();
    return out;
}

} // namespace vm::import

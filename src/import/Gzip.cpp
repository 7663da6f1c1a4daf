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

} // namespace

std::optional<SecretBuffer> Gunzip(std::string_view compressed) {
    z_stream stream = LockedStream();
    if (inflateInit2(&stream, kGzipWindow) != Z_OK)
        throw std::bad_alloc();
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    SecretBuffer out(std::string_view{});
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t used = out.Size();
        out.Resize(used + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.Data() + used);
        stream.avail_out = static_cast<uInt>(kChunk);
        status = inflate(&stream, Z_NO_FLUSH);
        out.Resize(used + kChunk - stream.avail_out);
        if (status == Z_BUF_ERROR && stream.avail_out == 0)
            status = Z_OK; // only the output was full
    }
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
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    stream.avail_in = static_cast<uInt>(plain.size());
    SecretBuffer out(std::string_view{});
    int status = Z_OK;
    while (status == Z_OK) {
        const std::size_t used = out.Size();
        out.Resize(used + kChunk);
        stream.next_out = reinterpret_cast<Bytef*>(out.Data() + used);
        stream.avail_out = static_cast<uInt>(kChunk);
        status = deflate(&stream, Z_FINISH);
        out.Resize(used + kChunk - stream.avail_out);
        if (status == Z_BUF_ERROR)
            status = Z_OK;
    }
    deflateEnd(&stream);
    if (status != Z_STREAM_END)
        throw std::bad_alloc();
    return out;
}

} // namespace vm::import

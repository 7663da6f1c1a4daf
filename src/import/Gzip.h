#pragma once
// gzip (RFC 1952) in and out of locked memory: the output and zlib's own working memory (which holds
// the text it has just seen) are SecretBuffer-style blocks, wiped when freed.

#include "engine/SecretBuffer.h"

#include <optional>
#include <string_view>

namespace vm::import {

// std::nullopt when the bytes are not one whole, intact gzip stream.
std::optional<engine::SecretBuffer> Gunzip(std::string_view compressed);
engine::SecretBuffer Gzip(std::string_view plain);

} // namespace vm::import

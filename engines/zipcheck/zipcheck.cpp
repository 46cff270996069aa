// The archive check's inflate step for the loading guard's worker: one entry at a time, through
// the engines' own reader (stops the moment the output passes the declared size, CRC-32 checked).
// The worker copies an entry's compressed bytes in, calls zipcheck_inflate and reads the output
// before the next call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/zip.hpp"

namespace {

kavu::core::Bytes output;

// What the worker needs to tell apart: a bomb (refused for every kind) from a damaged entry.
enum Answer : int { kOk = 0, kLonger = 1, kDamaged = 2, kCrc = 3 };

}  // namespace

extern "C" {

std::uint8_t* zipcheck_alloc(std::size_t n) {
  return static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
}

void zipcheck_free(std::uint8_t* p) { std::free(p); }

// Inflates `csize` raw-deflate bytes to exactly `size` bytes and checks them against `crc`.
int zipcheck_inflate(const std::uint8_t* in, std::size_t csize, std::size_t size,
                     std::uint32_t crc) {
  output = {};
  auto got = kavu::core::inflate_raw({in, csize}, size, static_cast<std::int64_t>(size));
  // The reader names the one fault that means more output than declared.
  if (!got)
    return got.message().find("longer than declared") != std::string::npos ? kLonger : kDamaged;
  output = std::move(got).value();
  return kavu::core::crc32(output) == crc ? kOk : kCrc;
}

std::uint32_t zipcheck_crc32(const std::uint8_t* p, std::size_t n) {
  return kavu::core::crc32({p, n});
}

const std::uint8_t* zipcheck_output() { return output.data(); }

void zipcheck_release() { kavu::core::Bytes().swap(output); }
}

/*
 * Turns one front-end file into what the table stores. quality_for picks a Brotli quality from the
 * key's extension and the file's size, and compress runs the streaming encoder at that quality
 * with the fixed window to produce one finished stream. script_hash gives the
 * content-security-policy source expression of a script's text after line endings are normalised.
 * The functions share no state, and script_hash relies on libsodium having been initialised first.
 */
#include "file_encoding.hpp"

#include <memory>

#include <brotli/encode.h>
#include <sodium.h>

namespace kavu::embed {

namespace {

// Matching is by exact, case-sensitive suffix, so "logo.PNG" does not count as packed and gets the
// size-based quality instead.
bool is_packed_format(std::string_view key) {
  constexpr std::string_view kPacked[] = {".woff2", ".woff", ".png",  ".jpg", ".jpeg",
                                          ".gif",   ".webp", ".zip",  ".gz",  ".br",
                                          ".docx",  ".xlsx", ".pptx", ".hwpx"};
  for (const std::string_view extension : kPacked) {
    if (key.ends_with(extension)) return true;
  }
  return false;
}

}  // namespace

int quality_for(std::string_view key, std::size_t plain_size) {
  if (is_packed_format(key)) return kPackedFormatQuality;
  // For example, a 3 MiB script gets quality 9 because it exceeds the 1 MiB limit, while a 200 KiB
  // script gets the maximum quality.
  return plain_size > kBestQualityLimit ? 9 : BROTLI_MAX_QUALITY;
}

Result<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> plain, int quality) {
  // The streaming encoder, not the one-shot call: the one-shot call writes an
  // empty input with a 16-bit window header regardless of the window asked for.
  std::unique_ptr<BrotliEncoderState, decltype(&BrotliEncoderDestroyInstance)> encoder(
      BrotliEncoderCreateInstance(nullptr, nullptr, nullptr), &BrotliEncoderDestroyInstance);
  if (!encoder) return fail("cannot create a Brotli encoder");
  // The size hint is a 32-bit parameter, so any input over 1 GiB is reported as exactly 1 GiB
  // instead of wrapping around.
  const std::uint32_t size_hint =
      plain.size() > (std::size_t{1} << 30) ? (1U << 30) : static_cast<std::uint32_t>(plain.size());
  if (!BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_QUALITY,
                                 static_cast<std::uint32_t>(quality)) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_LGWIN, kWindowBits) ||
      !BrotliEncoderSetParameter(encoder.get(), BROTLI_PARAM_SIZE_HINT, size_hint)) {
    return fail("cannot set the Brotli parameters");
  }

  std::vector<std::uint8_t> stored;
  // Reserving the worst-case compressed size up front lets the appends below normally fit without
  // reallocating.
  stored.reserve(BrotliEncoderMaxCompressedSize(plain.size()));
  std::size_t available_in = plain.size();
  const std::uint8_t* next_in = plain.data();
  while (true) {
    // No output buffer is passed, so the encoder keeps its output internally and TakeOutput hands
    // it over on each pass; FINISH is repeated until the encoder reports that the stream is
    // complete.
    std::size_t available_out = 0;
    std::uint8_t* next_out = nullptr;
    if (!BrotliEncoderCompressStream(encoder.get(), BROTLI_OPERATION_FINISH, &available_in,
                                     &next_in, &available_out, &next_out, nullptr)) {
      return fail("Brotli compression failed");
    }
    std::size_t taken = 0;
    const std::uint8_t* out = BrotliEncoderTakeOutput(encoder.get(), &taken);
    stored.insert(stored.end(), out, out + taken);
    if (BrotliEncoderIsFinished(encoder.get())) break;
  }
  return stored;
}

bool is_script_key(std::string_view key) { return key.ends_with(".js"); }

std::string script_hash(std::span<const std::uint8_t> plain) {
  std::vector<std::uint8_t> text;
  text.reserve(plain.size());
  for (std::size_t i = 0; i < plain.size(); ++i) {
    if (plain[i] == '\r') {
      text.push_back('\n');
      // A CR followed by LF becomes a single LF, and a lone CR becomes LF, so "a\r\nb\rc" is
      // hashed as "a\nb\nc".
      if (i + 1 < plain.size() && plain[i + 1] == '\n') ++i;
    } else {
      text.push_back(plain[i]);
    }
  }

  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, text.data(), text.size());
  // The encoded-length macro includes room for the terminating NUL, so the buffer can be used as a
  // C string below.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

}  // namespace kavu::embed

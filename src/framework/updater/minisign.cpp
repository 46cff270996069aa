// minisign keys and signatures, checked with libsodium.
//
// A signature file has four lines: an untrusted comment, the signature line
// (algorithm "ED", key id, Ed25519 signature of the BLAKE2b-512 hash of the
// data), the trusted comment and the global signature (Ed25519 over the
// signature and the trusted comment's text). Legacy "Ed" signatures of the
// raw data are refused: `minisign` has made prehashed ones by default for
// years, and taking both would let a legacy signature stand in for the other.
#include <sodium.h>

#include <mutex>
#include <optional>

#include "fw/updater.hpp"

namespace fw::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw Fault("libsodium could not be initialised");
  });
}

std::optional<Bytes> base64_decode(std::string_view text) {
  Bytes out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
    return std::nullopt;
  out.resize(length);
  return out;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return out;
}

std::unexpected<std::string> malformed(std::string_view what) {
  return fail("The signature is malformed: " + std::string(what));
}

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
  init_sodium();
  auto file = base64_decode(text);
  if (!file) return fail("The public key is not valid Base64");
  const std::string_view body(reinterpret_cast<const char*>(file->data()), file->size());
  auto all = lines(body);
  if (all.size() < 2 || !all[0].starts_with(kUntrustedPrefix))
    return fail("The public key is not a minisign public-key file");
  auto raw = base64_decode(all[1]);
  if (!raw || raw->size() != 42 || (*raw)[0] != 'E' || (*raw)[1] != 'd')
    return fail("The public key is not a minisign Ed25519 key");
  PublicKey key;
  std::copy_n(raw->begin() + 2, 8, key.key_id.begin());
  std::copy_n(raw->begin() + 10, 32, key.key.begin());
  return key;
}

Status verify_signature(const PublicKey& key, std::span<const std::uint8_t> data,
                        std::string_view signature) {
  init_sodium();
  auto file = base64_decode(signature);
  if (!file) return malformed("not valid Base64");
  const std::string_view body(reinterpret_cast<const char*>(file->data()), file->size());
  auto all = lines(body);
  if (all.size() < 4) return malformed("it does not have four lines");
  if (!all[0].starts_with(kUntrustedPrefix)) return malformed("the untrusted comment is missing");
  auto sig = base64_decode(all[1]);
  if (!sig || sig->size() != 74) return malformed("the signature line has the wrong length");
  if (!all[2].starts_with(kTrustedPrefix)) return malformed("the trusted comment is missing");
  auto global = base64_decode(all[3]);
  if (!global || global->size() != crypto_sign_BYTES)
    return malformed("the global signature has the wrong length");

  if ((*sig)[0] != 'E' || ((*sig)[1] != 'D' && (*sig)[1] != 'd'))
    return fail("The signature uses an unsupported algorithm");
  if ((*sig)[1] == 'd')
    return fail(
        "The signature is a legacy signature of the whole file; only prehashed signatures are "
        "accepted");
  if (!std::equal(key.key_id.begin(), key.key_id.end(), sig->begin() + 2))
    return fail("The signature was created with a different key than the one provided");

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
  crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
  const std::uint8_t* ed = sig->data() + 10;
  if (crypto_sign_verify_detached(ed, hash.data(), hash.size(), key.key.data()) != 0)
    return fail("The signature verification failed");

  // The trusted comment is bound to the signature by the global signature.
  const std::string_view trusted = all[2].substr(kTrustedPrefix.size());
  Bytes message(ed, ed + crypto_sign_BYTES);
  message.insert(message.end(), trusted.begin(), trusted.end());
  if (crypto_sign_verify_detached(global->data(), message.data(), message.size(), key.key.data()) !=
      0)
    return fail("The signature verification failed: the trusted comment was changed");
  return {};
}

}  // namespace fw::updater

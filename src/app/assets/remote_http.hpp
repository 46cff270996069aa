// One GET of a remote editor file over libcurl. Each call has a client of its
// own (no connection is shared between downloads), follows up to 10
// redirects, takes a status of 400 or above as a failure, decodes gzip and
// verifies certificates the system's way. There is no time-out.
#pragma once

#include <cstdint>
#include <expected>
#include <string>

#include "assets/remote_proxy.hpp"
#include "fw/basics.hpp"

namespace kavu {

struct HttpFailure {
  // Request: no answer to read (resolution, connection, proxy, certificate,
  // redirects, status). Body: the answer broke off while its body was read.
  enum class Stage { Request, Body };
  Stage stage = Stage::Request;
  std::string text;  // the client's own text
};

// The body, decoded, cut after `expected_size` + 1 bytes: a longer body is
// read one byte past its listed size and no further.
std::expected<fw::Bytes, HttpFailure> http_get_file(const std::string& address,
                                                    std::uint64_t expected_size,
                                                    const ProxyChoice& proxy);

}  // namespace kavu

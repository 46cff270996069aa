// The updater's HTTP client: one GET over https, streamed to a callback.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "fw/basics.hpp"

namespace fw::updater::http {

struct Request {
  std::string url;
  std::string accept;
  std::optional<std::filesystem::path> ca_file;
};

struct Head {
  long status = 0;
  // From the last response's Content-Length when it is a plain decimal number.
  std::optional<std::uint64_t> content_length;
};

// Called with the response's head before its first body bytes, and for each
// part of the body; returning false ends the transfer.
struct Sink {
  std::function<bool(const Head&)> on_head;
  std::function<bool(std::span<const char>)> on_data;
};

// Fails with the client's description of a transfer failure; any status is
// a success here, the caller judges it.
Result<Head> get(const Request& request, const Sink& sink);

// "404 Not Found": the status and its standard reason phrase.
std::string status_text(long status);

}  // namespace fw::updater::http

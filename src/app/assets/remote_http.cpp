#include "assets/remote_http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string_view>

namespace kavu {
namespace {

// The body buffer is reserved at the listed size so that a correct body never
// grows it; a size beyond any real editor file is not reserved up front, so
// a wrong listing cannot ask for memory the download would never fill.
constexpr std::uint64_t kMaxReserve = std::uint64_t{1} << 30;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Transfer {
  CURL* easy = nullptr;
  fw::Bytes body;
  std::uint64_t limit = 0;
  bool cut = false;            // stopped on purpose at the limit
  bool out_of_memory = false;  // the buffer could not grow
  bool in_body = false;        // the final answer's headers are through
  bool has_location = false;   // of the answer whose headers are coming in
};

bool starts_with_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
}

// Tells a body that breaks off from a request that never got an answer:
// the headers of every answer come through here, redirects' included.
std::size_t on_header(char* data, std::size_t, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::string_view line(data, count);
  if (line.starts_with("HTTP/")) {
    transfer.has_location = false;
  } else if (starts_with_nocase(line, "location:")) {
    transfer.has_location = true;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    const bool redirect = status >= 300 && status < 400 && transfer.has_location;
    if (status >= 200 && status < 400 && !redirect) transfer.in_body = true;
  }
  return count;
}

std::size_t on_body(char* data, std::size_t, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::uint64_t room = transfer.limit - transfer.body.size();
  const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(count, room));
  try {
    transfer.body.insert(transfer.body.end(), data, data + take);
  } catch (const std::bad_alloc&) {
    transfer.out_of_memory = true;
    return 0;
  }
  if (take < count) transfer.cut = true;  // a short count ends the transfer
  return take;
}

}  // namespace

std::expected<fw::Bytes, HttpFailure> http_get_file(const std::string& address,
                                                    std::uint64_t expected_size,
                                                    const ProxyChoice& proxy) {
  init_curl_once();
  std::unique_ptr<CURL, EasyFree> easy(curl_easy_init());
  if (!easy) {
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::Request, curl_easy_strerror(CURLE_FAILED_INIT)});
  }

  Transfer transfer;
  transfer.easy = easy.get();
  transfer.limit = expected_size == std::numeric_limits<std::uint64_t>::max() ? expected_size
                                                                              : expected_size + 1;
  try {
    transfer.body.reserve(static_cast<std::size_t>(std::min(expected_size, kMaxReserve)));
  } catch (const std::bad_alloc&) {
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::Body, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
  }

  char error[CURL_ERROR_SIZE] = {};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, address.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // many downloads may run on many threads
  // Only web addresses, also after a redirect.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip");
  // Set even when empty, so that libcurl's own reading of the variables
  // cannot differ from ours.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOPROXY, proxy.no_proxy.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);

  const CURLcode code = curl_easy_perform(h);
  if (code == CURLE_OK || (code == CURLE_WRITE_ERROR && transfer.cut)) {
    return std::move(transfer.body);
  }
  if (transfer.out_of_memory) {
    return std::unexpected(
        HttpFailure{HttpFailure::Stage::Body, curl_easy_strerror(CURLE_OUT_OF_MEMORY)});
  }
  std::string text = error[0] != '\0' ? std::string(error) : curl_easy_strerror(code);
  // A refused status or one redirect too many is a failed request, whatever
  // came through before it.
  const bool refused = code == CURLE_TOO_MANY_REDIRECTS || code == CURLE_HTTP_RETURNED_ERROR;
  const auto stage =
      transfer.in_body && !refused ? HttpFailure::Stage::Body : HttpFailure::Stage::Request;
  return std::unexpected(HttpFailure{stage, std::move(text)});
}

}  // namespace kavu

#include "http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace fw::updater::http {
namespace {

void init_curl() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
      throw Fault("libcurl could not be initialised");
  });
}

// libcurl reads only some spellings of the proxy variables; we read both
// spellings ourselves and hand the choice over explicitly.
const char* env_either(const char* lower_name, const char* upper_name) {
  const char* value = std::getenv(lower_name);
  if (!value || !*value) value = std::getenv(upper_name);
  return value && *value ? value : nullptr;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

struct Transfer {
  CURL* curl = nullptr;
  const Sink* sink = nullptr;
  Head head;
  bool head_sent = false;
  bool stopped = false;  // the sink ended the transfer

  bool send_head() {
    if (head_sent) return true;
    head_sent = true;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
    return !sink->on_head || sink->on_head(head);
  }
};

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  // Each response of a redirect chain starts a new head.
  if (line.starts_with("HTTP/")) transfer->head.content_length.reset();
  const auto colon = line.find(':');
  if (colon != std::string_view::npos && iequals(line.substr(0, colon), "content-length")) {
    const std::string_view value = trim(line.substr(colon + 1));
    std::uint64_t length = 0;
    auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
    const bool plain =
        !value.empty() && std::ranges::all_of(value, [](char c) { return c >= '0' && c <= '9'; });
    if (plain && ec == std::errc() && ptr == value.data() + value.size())
      transfer->head.content_length = length;
    else
      transfer->head.content_length.reset();
  }
  return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer->send_head() ||
      (transfer->sink->on_data && !transfer->sink->on_data({data, length}))) {
    transfer->stopped = true;
    return 0;
  }
  return length;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<Head> get(const Request& request, const Sink& sink) {
  init_curl();
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("the HTTP client could not be created");
  const std::string accept = "Accept: " + request.accept;
  std::unique_ptr<curl_slist, SlistDeleter> headers(curl_slist_append(nullptr, accept.c_str()));
  char error[CURL_ERROR_SIZE] = {};
  Transfer transfer{curl.get(), &sink};

  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_USERAGENT, "fw-updater/1");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
  // A stalled transfer ends after a minute without a byte.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  std::string ca_file;
  if (request.ca_file) {
    ca_file = request.ca_file->string();
  } else if (const char* env = std::getenv("SSL_CERT_FILE"); env && *env) {
    ca_file = env;
  }
  if (!ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca_file.c_str());

  const char* proxy = env_either("https_proxy", "HTTPS_PROXY");
  if (!proxy) proxy = env_either("all_proxy", "ALL_PROXY");
  curl_easy_setopt(c, CURLOPT_PROXY, proxy ? proxy : "");
  if (const char* no_proxy = env_either("no_proxy", "NO_PROXY"))
    curl_easy_setopt(c, CURLOPT_NOPROXY, no_proxy);

  const CURLcode code = curl_easy_perform(c);
  if (transfer.stopped) return transfer.head;
  if (code != CURLE_OK) {
    std::string text = curl_easy_strerror(code);
    if (error[0]) text += std::string(": ") + error;
    return fail(std::move(text));
  }
  if (!transfer.send_head()) return transfer.head;
  return transfer.head;
}

std::string status_text(long status) {
  static constexpr std::pair<long, std::string_view> kReasons[] = {
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {204, "No Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {408, "Request Timeout"},
      {410, "Gone"},
      {429, "Too Many Requests"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
  };
  std::string text = std::to_string(status);
  for (const auto& [code, reason] : kReasons)
    if (code == status) return text + " " + std::string(reason);
  return text + " <unknown status code>";
}

}  // namespace fw::updater::http

// The page scheme on WebKitGTK. Page requests (GET) go down the page road on
// the runtime; page calls (POST to the call path) go to the core on the main
// thread. Either way the request is finished on the main thread, at most once,
// and only while its view still stands.
#pragma once

#include <webkit2/webkit2.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fw/basics.hpp"

namespace fw {
class AppCore;
}

namespace fw::gtk {

// Page calls arrive as POSTs to this path of the page origin; the rest of
// the path is the percent-encoded command name.
inline constexpr std::string_view kCallPath = "/__kavu_ipc__/";

// The web context every window shares: the page scheme, and web storage
// kept under the application's data folder (in memory when there is none).
WebKitWebContext* make_web_context(AppCore& core);

struct SchemeReply {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
  Bytes body;
};

// One request of the page scheme. Made and finished on the main thread; the
// last owner may be any thread (the release is moved to the main thread).
class SchemeRequest {
 public:
  static std::shared_ptr<SchemeRequest> hold(WebKitURISchemeRequest* request);
  ~SchemeRequest();
  SchemeRequest(const SchemeRequest&) = delete;
  SchemeRequest& operator=(const SchemeRequest&) = delete;

  WebKitURISchemeRequest* get() const { return request_; }
  std::string uri() const;
  // The origin of the page that asked: its Origin header, else its view's.
  std::string origin() const;
  // A request header's value, empty when it is missing.
  std::string header(const char* name) const;
  // The origin of the page its view shows, "null" without a view. The
  // request's own Origin header says nothing about who may read the answer.
  std::string view_origin() const;
  // Whether the asking view shows a page that is not the application's.
  bool shown_outside() const;
  // Whether this is the asking view's main frame navigating to this address.
  bool navigates_its_view() const;
  // The window label of the asking view, or empty when the view is gone.
  std::string label() const;
  // Main thread only. Drops the answer when the view is gone.
  void finish(SchemeReply reply);

 private:
  explicit SchemeRequest(WebKitURISchemeRequest* request);

  WebKitURISchemeRequest* request_;
  GWeakRef view_;
  bool had_view_ = false;
  bool finished_ = false;
};

using SchemeRequestPtr = std::shared_ptr<SchemeRequest>;

// A page call: builds the `Invoke` and answers through its responder.
void handle_page_call(AppCore& core, const SchemeRequestPtr& request);

// `uri`'s scheme, host and port, as an Origin header writes them.
std::string origin_of(std::string_view uri);

}  // namespace fw::gtk

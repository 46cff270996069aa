/*
 * Answers every request of the application's URI scheme in WebKitGTK. A POST or OPTIONS to the
 * call path goes to the page-call handler, or gets a CORS preflight answer. A request from a view
 * showing an outside page is refused unless it is that view's own navigation. Every other request
 * is built by the core on the runtime and finished back on the main thread. SchemeRequest holds
 * the WebKit request strongly and its view weakly, answers at most once, is deleted on the main
 * thread, and answers 500 if dropped unanswered. make_web_context registers the scheme on a
 * context whose storage is on disk or in memory.
 */
#include "gtk.scheme.impl.hpp"

#include <filesystem>
#include <system_error>

#include "fw/app_core.hpp"
#include "fw/paths.hpp"
#include "gtk.backend.impl.hpp"
#include "gtk.stream.impl.hpp"
#include "gtk.window.impl.hpp"

namespace fw::gtk {

namespace {

// The last owner may be a runtime thread, but the destructor may call finish, which is main-thread
// only, so the delete is posted to the main loop there.
void release_on_main(SchemeRequest* request) {
  if (main_thread_now()) {
    delete request;
  } else {
    post_idle([request] { delete request; });
  }
}

bool is_page_call(std::string_view uri, std::string_view method) {
  if (method != "POST" && method != "OPTIONS") return false;
  // For example, a POST to kPageOrigin followed by "/__kavu_ipc__/save" is a call, while a GET to
  // the same address is a plain page request.
  std::string prefix = std::string(kPageOrigin) + std::string(kCallPath);
  return uri.starts_with(prefix);
}

// Outside pages may call too, only to be refused by the permission check;
// their browser asks first whether it may send the call's headers.
SchemeReply preflight_reply(const std::string& origin) {
  SchemeReply reply;
  // Echoes the asking origin and allows only POST. A max-age of 600 lets the browser reuse this
  // answer for ten minutes.
  reply.status = 204;
  reply.content_type = "text/plain";
  reply.headers = {{"Access-Control-Allow-Origin", origin},
                   {"Access-Control-Allow-Methods", "POST"},
                   {"Access-Control-Allow-Headers", "*"},
                   {"Access-Control-Max-Age", "600"}};
  return reply;
}

SchemeReply outside_reply() {
  SchemeReply reply;
  // No body and no Access-Control header, so the refusal names no origin.
  reply.status = 403;
  reply.content_type = "text/plain";
  return reply;
}

SchemeReply page_reply(PageResponse page) {
  SchemeReply reply;
  reply.status = page.status;
  reply.content_type = std::move(page.content_type);
  reply.headers = std::move(page.headers);
  reply.body = std::move(page.body);
  return reply;
}

void answer_scheme_request(AppCore& core, WebKitURISchemeRequest* raw) {
  // Held first so that every return below leaves an owner whose destructor answers if nothing else
  // does.
  auto request = SchemeRequest::hold(raw);
  const char* method_text = webkit_uri_scheme_request_get_http_method(raw);
  // A request without a method is treated as GET.
  const std::string method = method_text ? method_text : "GET";
  std::string uri = request->uri();
  if (is_page_call(uri, method)) {
    if (method == "OPTIONS") return request->finish(preflight_reply(request->origin()));
    return handle_page_call(core, request);
  }
  // What the application serves is for its own pages. A page from outside
  // (in a window that navigated away) gets nothing from it, neither to read
  // nor to load (which could start downloads of remote files); only its
  // window's navigation back to the application loads. No answer names any
  // origin but the application's own.
  const bool local = request->view_origin() == kPageOrigin;
  // Refused only when all three hold. A view that is gone reports "null" as its origin but is not
  // "shown outside", so its request still goes on, with no origin.
  if (!local && request->shown_outside() && !request->navigates_its_view())
    return request->finish(outside_reply());
  // The provider may decompress or fetch: never on the main thread.
  core.runtime().spawn([&core, request, uri = std::move(uri), local] {
    // Only a view showing the application's own origin passes kPageOrigin; any other passes an
    // empty origin.
    auto page = core.page_request(uri, local ? kPageOrigin : std::string_view());
    auto reply = std::make_shared<SchemeReply>(page_reply(std::move(page)));
    // finish must run on the main thread, so it is posted there from the runtime.
    post_idle([request, reply] { request->finish(std::move(*reply)); });
  });
}

void on_scheme_request(WebKitURISchemeRequest* raw, gpointer data) {
  // data is the AppCore registered with the scheme in make_web_context.
  guarded([&] { answer_scheme_request(*static_cast<AppCore*>(data), raw); });
}

std::optional<std::filesystem::path> storage_dir(const Result<std::filesystem::path>& base) {
  // Returns nothing when the base folder is unknown or base/"webview" cannot be made. An existing
  // folder is not an error.
  if (!base) return std::nullopt;
  std::error_code error;
  std::filesystem::path dir = *base / "webview";
  std::filesystem::create_directories(dir, error);
  if (error) return std::nullopt;
  return dir;
}

}  // namespace

std::string origin_of(std::string_view uri) {
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return "null";
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme && host && *host) {
    origin = std::string(scheme) + "://" + host;
    if (int port = g_uri_get_port(parsed); port > 0) origin += ":" + std::to_string(port);
  } else {
    origin = "null";
  }
  g_uri_unref(parsed);
  return origin;
}

std::shared_ptr<SchemeRequest> SchemeRequest::hold(WebKitURISchemeRequest* request) {
  // The constructor is private, so every instance comes through here with release_on_main as its
  // deleter.
  return std::shared_ptr<SchemeRequest>(new SchemeRequest(request), release_on_main);
}

SchemeRequest::SchemeRequest(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  had_view_ = view != nullptr;
  g_weak_ref_init(&view_, view);
}

SchemeRequest::~SchemeRequest() {
  // A call nobody answered would leave the page waiting for ever.
  if (!finished_) {
    SchemeReply reply;
    reply.status = 500;
    reply.content_type = "application/json";
    // The body is a JSON string, so the page's reply reader sees an error text.
    reply.headers = {{"x-kavu-reply", "json"}};
    const std::string text = "\"the call was dropped\"";
    reply.body.assign(text.begin(), text.end());
    finish(std::move(reply));
  }
  g_weak_ref_clear(&view_);
  // Drops the reference taken in the constructor.
  g_object_unref(request_);
}

std::string SchemeRequest::uri() const {
  const char* uri = webkit_uri_scheme_request_get_uri(request_);
  return uri ? std::string(uri) : std::string();
}

std::string SchemeRequest::header(const char* name) const {
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request_)) {
    if (const char* value = soup_message_headers_get_one(headers, name)) return value;
  }
  return {};
}

std::string SchemeRequest::origin() const {
  std::string asked_by = header("Origin");
  // Prefers the Origin header and falls back to the view's origin.
  return asked_by.empty() ? view_origin() : asked_by;
}

std::string SchemeRequest::view_origin() const {
  // g_weak_ref_get returns a new strong reference or null, so each path that gets a view must
  // unref it.
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&view_)));
  if (!view) return "null";
  const char* page = webkit_web_view_get_uri(view);
  std::string origin = page ? origin_of(page) : "null";
  g_object_unref(view);
  return origin;
}

bool SchemeRequest::shown_outside() const {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&view_)));
  if (!view) return false;
  const char* page = webkit_web_view_get_uri(view);
  // A view with no URI yet counts as not outside.
  const bool outside = page && *page && origin_of(page) != kPageOrigin;
  g_object_unref(view);
  return outside;
}

bool SchemeRequest::navigates_its_view() const {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&view_)));
  if (!view) return false;
  // The pending navigation is noted on decide-policy and cleared on commit, so it matches only
  // while this request is that navigation.
  const bool navigation = view_navigation(view) == uri();
  g_object_unref(view);
  return navigation;
}

std::string SchemeRequest::label() const {
  auto* view = static_cast<WebKitWebView*>(g_weak_ref_get(const_cast<GWeakRef*>(&view_)));
  if (!view) return {};
  std::string label = view_label(view);
  g_object_unref(view);
  return label;
}

void SchemeRequest::finish(SchemeReply reply) {
  // Marked before anything else, so a dropped answer is not retried by the destructor.
  if (finished_) return;
  finished_ = true;
  // A view that went away has cancelled its loads: nobody is left to answer.
  if (had_view_ && label().empty()) return;

  // The body moves to the heap, and GBytes frees it with its last reference instead of copying.
  auto* owned = new Bytes(std::move(reply.body));
  const auto size = static_cast<gint64>(owned->size());
  GBytes* bytes = g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer body) { delete static_cast<Bytes*>(body); }, owned);
  GInputStream* stream = body_stream(bytes);
  // The stream keeps its own reference to the bytes.
  g_bytes_unref(bytes);

  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(reply.status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, reply.content_type.c_str());
  // The header set replaces every header of the answer, Content-Type included.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Content-Type is added here because the header set replaces the one set above.
  soup_message_headers_append(headers, "Content-Type", reply.content_type.c_str());
  for (const auto& [name, value] : reply.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request_, response);
  g_object_unref(response);
}

WebKitWebContext* make_web_context(AppCore& core) {
  const std::string& id = core.context().config.identifier;
  auto data = storage_dir(fw::data_dir(id));
  auto cache = storage_dir(fw::cache_dir(id));
  WebKitWebsiteDataManager* manager =
      data ? webkit_website_data_manager_new("base-data-directory", data->c_str(),
                                             "base-cache-directory",
                                             (cache ? *cache : *data / "cache").c_str(), nullptr)
           : webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);

  // core is passed with no destroy function, so it must outlive the context.
  webkit_web_context_register_uri_scheme(context, std::string(kPageScheme).c_str(),
                                         on_scheme_request, &core, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Marked as secure and CORS-enabled so that pages of the scheme can call it across origins.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kPageScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security,
                                                              std::string(kPageScheme).c_str());
  return context;
}

}  // namespace fw::gtk

// The open panel for one document, filtered by the accept list of the page's
// file input, and the choice of the window a panel belongs to.
#include "core/payload.hpp"
#include "fw/panels.hpp"
#include "native/native_ops.hpp"
#include "native/native_plugin.hpp"

namespace kavu {

std::vector<std::string> parse_accept_extensions(std::string_view accept) {
  std::vector<std::string> extensions;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = accept.find(',', start);
    const std::string_view piece = accept.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    std::u32string text = decode_utf8_lossy(piece);
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && is_white_space(text[begin])) ++begin;
    while (end > begin && is_white_space(text[end - 1])) --end;
    while (begin < end && text[begin] == U'.') ++begin;
    std::string ext = encode_utf8(std::u32string_view(text).substr(begin, end - begin));
    for (char& c : ext)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (!ext.empty() && ext.find('/') == std::string::npos && ext.find('*') == std::string::npos)
      extensions.push_back(std::move(ext));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return extensions;
}

std::optional<std::string> dialog_parent_window(const fw::App& app) {
  for (const auto& window : app.windows()) {
    auto focused = window.is_focused();
    if (focused && *focused) return window.label();
  }
  if (app.get_window("main")) return std::string("main");
  return std::nullopt;
}

fw::Result<fw::Json> pick_file(const fw::App& app, const fw::Json& payload) {
  const std::string_view accept = payload_str(payload, "accept").value_or("");
  std::vector<std::string> extensions;
  for (auto& ext : parse_accept_extensions(accept))
    if (extensions.empty() || extensions.back() != ext) extensions.push_back(std::move(ext));

  fw::PanelRequest request;
  request.kind = fw::PanelRequest::Kind::open_file;
  if (!extensions.empty()) request.filters.push_back({"문서", std::move(extensions)});
  request.filters.push_back({"모든 파일", {"*"}});
  request.parent = dialog_parent_window(app);

  auto chosen = fw::show_panel(app, request);
  if (!chosen) return fw::fail(std::string(kCancelled));
  return fw::Json{{"uri", lossy_utf8(std::filesystem::absolute(*chosen).native())}};
}

}  // namespace kavu

// The document formats the suite opens, compiled in as formatted JSON: for
// each extension the product page that edits it, the format family shown to
// users, whether the file is edited in place (`keep`) and whether it belongs
// to the plain "other" formats.
#include "core/assoc.hpp"

namespace kavu {

const std::string_view kAssocTable = R"json([
 {
  "ext": "hwp",
  "product": "writer",
  "family": "한글",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "hwpx",
  "product": "writer",
  "family": "한글",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "docx",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dotx",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "docm",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dotm",
  "product": "writer",
  "family": "워드",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "doc",
  "product": "writer",
  "family": "워드",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "dot",
  "product": "writer",
  "family": "워드",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "md",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "markdown",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdown",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mkd",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mkdn",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdwn",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdtxt",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdtext",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "mdx",
  "product": "writer",
  "family": "Markdown",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtd",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtt",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jtdc",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "jttc",
  "product": "writer",
  "family": "이치타로",
  "keep": true,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "odt",
  "product": "writer",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "ott",
  "product": "writer",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "txt",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "rtf",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "html",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "htm",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": true,
  "productName": "Writer"
 },
 {
  "ext": "hml",
  "product": "writer",
  "family": "텍스트·웹",
  "keep": false,
  "other": false,
  "productName": "Writer"
 },
 {
  "ext": "xlsx",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlsm",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlsb",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xltx",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xltm",
  "product": "spread",
  "family": "엑셀",
  "keep": true,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xls",
  "product": "spread",
  "family": "엑셀",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "xlt",
  "product": "spread",
  "family": "엑셀",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "csv",
  "product": "spread",
  "family": "CSV·TSV",
  "keep": false,
  "other": true,
  "productName": "Spread"
 },
 {
  "ext": "tsv",
  "product": "spread",
  "family": "CSV·TSV",
  "keep": false,
  "other": true,
  "productName": "Spread"
 },
 {
  "ext": "ods",
  "product": "spread",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "ots",
  "product": "spread",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Spread"
 },
 {
  "ext": "pptx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pptm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppsx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppsm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "potx",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "potm",
  "product": "present",
  "family": "파워포인트",
  "keep": true,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "ppt",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pps",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pot",
  "product": "present",
  "family": "파워포인트",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "odp",
  "product": "present",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "otp",
  "product": "present",
  "family": "오픈 문서",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "thmx",
  "product": "present",
  "family": "Office 테마",
  "keep": false,
  "other": false,
  "productName": "Present"
 },
 {
  "ext": "pdf",
  "product": "pdf",
  "family": "PDF",
  "keep": true,
  "other": false,
  "productName": "PDF"
 }
])json";

std::optional<std::string> ext_of(const fw::Json& row) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find("ext");
  if (it == row.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

fw::Json assoc_exts(std::string_view table) {
  fw::Json list = fw::Json::array();
  // Parsed on every call: the table is small and asked for once per page.
  const fw::Json rows = fw::Json::parse(table, nullptr, false);
  if (rows.is_discarded() || !rows.is_array()) return list;
  for (const auto& row : rows)
    if (auto ext = ext_of(row)) list.push_back(std::move(*ext));
  return list;
}

}  // namespace kavu

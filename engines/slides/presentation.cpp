#include "slides/presentation.hpp"

#include "core/cfb.hpp"
#include "slides/package.hpp"

namespace kavu::slides {

Result<std::string> read_model(Package& pkg, core::Report& report);
Result<Bytes> save_package(Package& pkg, std::string_view edits_json, core::Report& report);
bool is_odf_presentation(ByteView bytes);
Result<Bytes> odp_to_pptx(ByteView bytes, core::Report& report);

Presentation::Presentation() = default;
Presentation::~Presentation() = default;
Presentation::Presentation(Presentation&&) noexcept = default;
Presentation& Presentation::operator=(Presentation&&) noexcept = default;

Result<Presentation> Presentation::open(Bytes bytes) {
  static constexpr std::uint8_t kCfb[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (bytes.size() >= 8 && std::equal(std::begin(kCfb), std::end(kCfb), bytes.begin()))
    return core::fail("This presentation is in an older binary form that cannot be opened.");
  if (bytes.size() < 4 || bytes[0] != 'P' || bytes[1] != 'K')
    return core::fail("This file is not a presentation package.");
  Presentation p;
  if (is_odf_presentation(bytes)) {
    // Converted on opening; what the conversion left out is in the opened file's report.
    KAVU_TRY(bytes, odp_to_pptx(bytes, p.report_));
    p.report_.set("converted", "odp");
  }
  KAVU_TRY(p.pkg_, Package::open(std::move(bytes)));
  KAVU_TRY(p.model_, read_model(*p.pkg_, p.report_));
  return p;
}

Result<Bytes> Presentation::part(std::string_view name) const { return pkg_->bytes(name); }

Result<Bytes> Presentation::save(std::string_view edits_json, core::Report& report) const {
  return save_package(*pkg_, edits_json, report);
}

}  // namespace kavu::slides

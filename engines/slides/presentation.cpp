#include "slides/presentation.hpp"

#include "core/cfb.hpp"
#include "slides/json.hpp"
#include "slides/package.hpp"

namespace kavu::slides {

Result<std::string> read_model(Package& pkg, core::Report& report);
Result<Bytes> save_package(Package& pkg, std::string_view edits_json, core::Report& report);
bool is_odf_presentation(ByteView bytes);
Result<Bytes> odp_to_pptx(ByteView bytes, core::Report& report);
Result<Bytes> write_odp(std::string_view model_json, Package& pkg, bool template_form,
                        core::Report& report);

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
  auto edits = parse_json(edits_json.empty() ? "{}" : edits_json);
  std::string format(edits ? edits->string_or("format") : "");
  if (format != "odp" && format != "otp") return save_package(*pkg_, edits_json, report);
  // OpenDocument is written from the model of the edited package, read as the editor shows it.
  edits->object.erase("format");
  KAVU_TRY(Bytes pptx, save_package(*pkg_, edits->dump(), report));
  KAVU_TRY(std::unique_ptr<Package> edited, Package::open(std::move(pptx)));
  core::Report read_report;
  KAVU_TRY(std::string model, read_model(*edited, read_report));
  return write_odp(model, *edited, format == "otp", report);
}

}  // namespace kavu::slides

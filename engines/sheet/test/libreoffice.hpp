// LibreOffice headless as an independent reader in tests: a workbook converted by it to xlsx.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "core/bytes.hpp"

namespace kavu::sheet::test {

// Lets tests use LibreOffice headless as an outside converter. have_libreoffice asks the shell
// whether soffice can be found, so a caller can skip when it is absent. libreoffice_xlsx writes
// the bytes into a temporary folder of their own, has soffice convert them to xlsx there, and
// reads back the result. It then removes the folder, LibreOffice's profile included. Every failure
// shows up as an empty result, not as an error.
inline bool have_libreoffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

// The file `name` holding `bytes`, as LibreOffice writes it to xlsx; empty when it failed.
inline core::Bytes libreoffice_xlsx(const core::Bytes& bytes, const std::string& name) {
  // The process id and the file name in the folder's name keep separate runs from sharing a
  // folder.
  auto dir = std::filesystem::temp_directory_path() /
             ("kavu-lo-" + std::to_string(::getpid()) + "-" + name);
  std::filesystem::create_directories(dir);
  {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // UserInstallation points LibreOffice at a profile inside the folder, apart from any other
  // profile on the machine. timeout ends soffice after 180 seconds if it has not finished.
  const auto cmd = "cd '" + dir.string() +
                   "' && timeout 180 soffice -env:UserInstallation=file://" + dir.string() +
                   "/profile --headless --norestore --convert-to xlsx --outdir '" + dir.string() +
                   "/out' '" + name + "' >/dev/null 2>&1";
  core::Bytes converted;
  if (std::system(cmd.c_str()) == 0) {
    auto stem = std::filesystem::path(name).stem().string();
    // Opening at the end makes tellg return the file's size. If no converted file exists, the size
    // is taken as 0 and the result stays empty.
    std::ifstream in(dir / "out" / (stem + ".xlsx"), std::ios::binary | std::ios::ate);
    const auto size = in ? static_cast<std::streamoff>(in.tellg()) : std::streamoff{0};
    converted.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(converted.data()),
            static_cast<std::streamsize>(converted.size()));
    // A short or failed read empties the result, so a partial file is not returned.
    if (!in) converted.clear();
  }
  // Removed on both success and failure, together with the profile and the out folder.
  std::filesystem::remove_all(dir);
  return converted;
}

}  // namespace kavu::sheet::test

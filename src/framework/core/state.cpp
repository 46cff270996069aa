#include "fw/state.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace fw {

std::string type_name(const std::type_info& info) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(
      abi::__cxa_demangle(info.name(), nullptr, nullptr, &status), &std::free);
  return status == 0 && demangled ? demangled.get() : info.name();
}

}  // namespace fw

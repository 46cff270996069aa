// The application's compiled-in configuration, assembled once at start into
// the context that the framework's builder takes.
#pragma once

#include <memory>
#include <string_view>

#include "fw/context.hpp"

namespace kavu {

using AppContext = fw::Context;

inline constexpr std::string_view kProductName = "KAVU Suite";
inline constexpr std::string_view kVersion = "0.2.3";
inline constexpr std::string_view kIdentifier = "com.kavuwerk.suite";

// Base64 of the minisign public-key file that signs our update packages.
extern const std::string_view kUpdaterPublicKey;

// Builds the context around `assets` (the embedded front-end table).
AppContext generate_context(std::unique_ptr<fw::AssetProvider> assets);

// The 32x32 RGBA suite logo that every window starts with.
fw::ImageView default_window_icon();

}  // namespace kavu

// One update check (manifest, download, verification) and the schedule that
// runs checks in the background.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fw/app.hpp"
#include "fw/updater.hpp"

namespace kavu {

// Used when KAVU_UPDATE_BASE_RUNTIME is not set.
inline constexpr std::string_view kDefaultUpdateBase = "https://updates.kavuwerk.com/suite";
inline constexpr std::chrono::seconds kCheckPeriod{21600};
inline constexpr std::uint64_t kDefaultFirstCheckSecs = 20;
// The timer's longest wait (30 years).
inline constexpr std::uint64_t kLongestWaitSecs = 946080000;

// Runs one check; at most one runs at a time, a second caller returns at once.
fw::Status check_and_download(const fw::App& app);
// Whether to offer `release`: any difference in the five parts of a version.
bool version_differs(const fw::SemVer& running, const fw::updater::Release& release);
struct Upd;
// Sets the phase to "ready" (the caller holds `pending`) and returns the copy
// to send once `pending` is released.
struct UpdateStatus;
UpdateStatus mark_ready(Upd& upd);

// base (trailing "/" removed) + "/" + channel + "/latest-mac.json".
std::string manifest_address(std::string_view base, std::string_view stored_channel);
// The delay before the first check from KAVU_UPDATE_FIRST_SECS' value.
std::uint64_t first_check_secs(const char* value);

}  // namespace kavu

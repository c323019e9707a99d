#pragma once

// CLAP 1.1.8 C ABI: version record and the constants shared by every other record.

#include <cstddef>
#include <cstdint>

namespace vorn::wrapper::clap::abi
{

using clap_id = std::uint32_t;
using clap_beattime = std::int64_t;
using clap_sectime = std::int64_t;

inline constexpr clap_id CLAP_INVALID_ID = 4294967295u;
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;
// Fixed-point scale of clap_beattime and clap_sectime: 1 << 31.
inline constexpr double CLAP_BEATTIME_FACTOR = 2147483648.0;
inline constexpr double CLAP_SECTIME_FACTOR = 2147483648.0;

struct clap_version
{
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};
static_assert(sizeof(clap_version) == 12 && alignof(clap_version) == 4);
static_assert(offsetof(clap_version, major) == 0);
static_assert(offsetof(clap_version, minor) == 4);
static_assert(offsetof(clap_version, revision) == 8);

using clap_version_t = clap_version;
inline constexpr clap_version_t CLAP_VERSION{1, 1, 8};

} // namespace vorn::wrapper::clap::abi

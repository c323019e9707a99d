#include "util/stft/spectral_block_helper.hpp"

#include <string>

namespace vorn::util::stft::detail
{

void fail_channel_count(std::size_t given, std::size_t expected)
{
    vorn::fatal("assertion `left == right` failed: main buffer has " + std::to_string(given) +
                " channels, the helper " + std::to_string(expected));
}

} // namespace vorn::util::stft::detail

#pragma once

#include <cstddef>
#include <span>

namespace vorn
{

// The audio of one port for one (sub-)block: one mutable slice of samples() floats per channel, in
// channel order. It only borrows: whoever builds it (the wrappers' buffer mapper, a test) owns the
// array of slices and the samples, so building one on the audio thread never allocates.
//
// On the main port the plug-in processes in place: on entry the slices hold the main input (output
// channels beyond the input's channel count are zero), on return they must hold the main output.
class ChannelBuffer
{
public:
    ChannelBuffer() = default;
    // Every slice must hold at least `samples` floats; only the first `samples` are used.
    ChannelBuffer(std::span<const std::span<float>> slices, std::size_t samples)
        : slices_(slices), samples_(samples)
    {
    }

    [[nodiscard]] std::size_t samples() const { return samples_; }
    [[nodiscard]] std::size_t channels() const { return slices_.size(); }
    // The first samples() samples of channel `index` (index below channels()).
    [[nodiscard]] std::span<float> channel(std::size_t index) const
    {
        return slices_[index].first(samples_);
    }
    // The slices as given (each at least samples() long).
    [[nodiscard]] std::span<const std::span<float>> slices() const { return slices_; }

private:
    std::span<const std::span<float>> slices_{};
    std::size_t samples_ = 0;
};

// The auxiliary ports of one (sub-)block.
struct AuxiliaryIo
{
    // One buffer per auxiliary input port in port order: copies of the host's sidechain audio that
    // the plug-in may overwrite.
    std::span<ChannelBuffer> inputs{};
    // One buffer per auxiliary output port: zero on entry, written by the plug-in.
    std::span<ChannelBuffer> outputs{};
};

} // namespace vorn

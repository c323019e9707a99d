#pragma once

#include "crossover/iir/stereo_biquad.hpp"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <span>

namespace crossover::iir
{

inline constexpr std::size_t MAX_BANDS = 5;
inline constexpr std::size_t MAX_CROSSOVERS = MAX_BANDS - 1;

// The four sections of one Linkwitz-Riley crossover.
struct CrossoverStage
{
    StereoBiquad lp1;
    StereoBiquad lp2;
    StereoBiquad hp1;
    StereoBiquad hp2;
};

// Zero-latency band splitter: cascaded 24 dB/octave Linkwitz-Riley crossovers, each band below the
// top passed through the all-passes of every crossover above it, so that the bands sum to an
// all-pass of the input.
class IirSplitter
{
public:
    // Recomputes the coefficients for `num_bands` bands (1 to 5) from the crossover frequencies in
    // Hz, used in the order given. Filter states stay, so a redesign while audio runs is
    // click-free. Audio thread; never allocates.
    void compute_coefficients(std::size_t num_bands, const std::array<float, 4>& frequencies,
                              float sample_rate);

    // Splits one sample of the two main channels into bands 0 to num_bands - 1 (1 to 5) of
    // `bands`; the slots above are not written. A NaN or infinite input sample clears the states
    // after it, so the next sample starts as after clear_state. Fatal unless `main` holds two
    // samples. Audio thread; never allocates.
    void split(std::size_t num_bands, std::span<const float> main,
               std::array<StereoSample, MAX_BANDS>& bands);

    // Zeroes the state of every section; coefficients stay.
    void clear_state();
    // Zeroes them only when one is not finite, as after finite input so huge that a section
    // overflowed. Audio thread; never allocates.
    void clear_state_unless_finite();

    [[nodiscard]] const std::array<CrossoverStage, MAX_CROSSOVERS>& stages() const
    {
        return stages_;
    }
    [[nodiscard]] const std::array<std::array<StereoBiquad, 3>, MAX_CROSSOVERS>& allpasses() const
    {
        return allpasses_;
    }
    [[nodiscard]] std::size_t num_bands() const { return num_bands_; }

private:
    template <typename F>
    void for_each_section(F&& f)
    {
        for (CrossoverStage& stage : stages_)
        {
            for (StereoBiquad* section : {&stage.lp1, &stage.lp2, &stage.hp1, &stage.hp2})
            {
                f(*section);
            }
        }
        for (auto& row : allpasses_)
        {
            for (StereoBiquad& allpass : row)
            {
                f(allpass);
            }
        }
    }

    std::array<CrossoverStage, MAX_CROSSOVERS> stages_{};
    // allpasses_[i][k] is the k-th all-pass on the low band of stage i: that of crossover i+1+k.
    std::array<std::array<StereoBiquad, 3>, MAX_CROSSOVERS> allpasses_{};
    std::size_t num_bands_ = 0;
};

} // namespace crossover::iir

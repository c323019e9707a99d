#include "bench_setup.hpp"
#include "cases.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "util/fft/real_fft.hpp"

#include <string>
#include <vector>

namespace bench
{
namespace
{

using vorn::util::fft::Complex;
using vorn::util::fft::RealFft;

// The transforms one hop of a plug-in needs, per channel.
struct TransformFloor
{
    std::string name;
    std::size_t size = 0;
    std::size_t hop_samples = 0;
    std::size_t channels = 0;
    std::size_t forwards = 0;
    std::size_t inverses = 0;
    // For a convolution: every inverse is preceded by a product of the input spectrum with a
    // kernel spectrum.
    bool products = false;
};

// The sizes and counts follow the plug-ins' processing: an STFT plug-in transforms each main
// channel forward and back once per hop (and in the sidechain modes each sidechain channel forward
// too); the linear-phase crossover transforms each collected block of a channel forward once, then
// multiplies by each band's kernel and transforms back once per band.
std::vector<TransformFloor> floors()
{
    constexpr std::size_t STEREO = 2;
    constexpr std::size_t FIR_BANDS = 5;
    return {
        {"quorvantilla_defaults", 2048, 2048 / 16, STEREO, 1, 1, false},
        {"quorvantilla_32768x32", 32768, 32768 / 32, STEREO, 1, 1, false},
        {"quorvantilla_32768x32_sidechain", 32768, 32768 / 32, STEREO, 2, 1, false},
        {"glossomber_defaults", 1024, 1024 / 8, STEREO, 1, 1, false},
        {"glossomber_32768x32", 32768, 32768 / 32, STEREO, 1, 1, false},
        {"crossover_fir_5_bands", 4096, 2048, STEREO, 1, FIR_BANDS, true},
    };
}

void run_floor(benchmark::State& state, const TransformFloor& floor)
{
    const RealFft fft(floor.size);
    vorn::util::fft::AlignedVector<float> input(fft.size());
    vorn::util::fft::AlignedVector<float> output(fft.size());
    vorn::util::fft::AlignedVector<Complex> spectrum(fft.bin_count());
    vorn::util::fft::AlignedVector<Complex> kernel(fft.bin_count(), Complex(0.5f, 0.25f));
    vorn::util::fft::AlignedVector<Complex> product(fft.bin_count());
    for (std::size_t i = 0; i < input.size(); ++i)
    {
        input[i] = static_cast<float>((i * 7919) % 1000) / 1000.0f - 0.5f;
    }
    for (auto _ : state)
    {
        for (std::size_t channel = 0; channel < floor.channels; ++channel)
        {
            for (std::size_t i = 0; i < floor.forwards; ++i)
            {
                fft.forward(input, spectrum);
            }
            for (std::size_t i = 0; i < floor.inverses; ++i)
            {
                if (floor.products)
                {
                    for (std::size_t bin = 0; bin < spectrum.size(); ++bin)
                    {
                        const float ar = spectrum[bin].real();
                        const float ai = spectrum[bin].imag();
                        const float kr = kernel[bin].real();
                        const float ki = kernel[bin].imag();
                        product[bin] = Complex(ar * kr - ai * ki, ar * ki + ai * kr);
                    }
                    fft.inverse(product, output);
                }
                else
                {
                    fft.inverse(spectrum, output);
                }
            }
            benchmark::DoNotOptimize(output.data());
            benchmark::ClobberMemory();
        }
    }
    set_audio_per_iteration(state, static_cast<double>(floor.hop_samples));
}

} // namespace

void register_transform_floors()
{
    for (const TransformFloor& floor : floors())
    {
        benchmark::RegisterBenchmark(("floor/" + floor.name).c_str(),
                                     [floor](benchmark::State& state) { run_floor(state, floor); });
    }
}

} // namespace bench

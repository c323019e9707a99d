#include "util/fft/real_fft.hpp"

#include "util/fft/aligned_allocator.hpp"
#include "vorn_log/fatal.hpp"

#include <dlfcn.h>

#include <climits>
#include <mutex>

namespace vorn::util::fft
{
namespace
{

// The FFT library's planner keeps global state. Its own lock (switched on once below) covers every
// copy of this code in the process, for instance several plug-in libraries loaded into one host;
// this mutex additionally serialises planning within this library.
std::mutex& planner_mutex()
{
    static std::mutex mutex;
    return mutex;
}

// The FFT library keeps its planner's memory in its own globals. A host that unloads the last
// plug-in library using it would unload it too and strand that memory, once per load; pinning it
// keeps it (and the memory, reused by later loads) for the life of the process. RTLD_NOLOAD finds
// the copies loaded with this library without loading anything new.
void pin_fft_libraries()
{
    for (const char* name : {"libfftw3f_threads.so.3", "libfftw3f.so.3"})
    {
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    }
}

void make_planner_thread_safe()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       pin_fft_libraries();
                       fftwf_make_planner_thread_safe();
                   });
}

// New-array execution requires the buffers to share the alignment of the arrays the plans were
// made on, which were fully aligned.
void check_aligned(const void* data)
{
    // The library only inspects the address.
    if (fftwf_alignment_of(const_cast<float*>(static_cast<const float*>(data))) != 0)
    {
        vorn::fatal("FFT buffer is not aligned");
    }
}

fftwf_complex* as_fftw(Complex* data)
{
    return reinterpret_cast<fftwf_complex*>(data);
}

} // namespace

RealFft::RealFft(std::size_t size) : size_(size)
{
    if (size < 2 || (size & (size - 1)) != 0 || size > static_cast<std::size_t>(INT_MAX))
    {
        vorn::fatal("FFT size must be a power of two of at least 2");
    }
    // Planning with FFTW_ESTIMATE does not touch the arrays; they only fix the alignment and the
    // out-of-place layout that every later execution must match.
    AlignedVector<float> samples(size);
    AlignedVector<Complex> bins(bin_count());
    const int n = static_cast<int>(size);

    make_planner_thread_safe();
    const std::lock_guard lock(planner_mutex());
    forward_plan_.reset(
        fftwf_plan_dft_r2c_1d(n, samples.data(), as_fftw(bins.data()), FFTW_ESTIMATE));
    inverse_plan_.reset(fftwf_plan_dft_c2r_1d(n, as_fftw(bins.data()), samples.data(),
                                              FFTW_ESTIMATE | FFTW_DESTROY_INPUT));
    if (!forward_plan_ || !inverse_plan_)
    {
        vorn::fatal("FFT planning failed");
    }
}

void RealFft::PlanDeleter::operator()(fftwf_plan plan) const noexcept
{
    const std::lock_guard lock(planner_mutex());
    fftwf_destroy_plan(plan);
}

void RealFft::forward(std::span<const float> input, std::span<Complex> output) const
{
    if (input.size() != size_ || output.size() != bin_count())
    {
        vorn::fatal("FFT buffer length does not match the transform size");
    }
    check_aligned(input.data());
    check_aligned(output.data());
    // The forward transform does not write its input; the library's signature is just not const.
    fftwf_execute_dft_r2c(forward_plan_.get(), const_cast<float*>(input.data()),
                          as_fftw(output.data()));
}

void RealFft::inverse(std::span<Complex> input, std::span<float> output) const
{
    if (input.size() != bin_count() || output.size() != size_)
    {
        vorn::fatal("FFT buffer length does not match the transform size");
    }
    check_aligned(input.data());
    check_aligned(output.data());
    // A real signal's 0 Hz and half-sample-rate bins are real; whatever imaginary part a spectral
    // edit left there is dropped rather than handed to the library.
    input.front().imag(0.0F);
    input.back().imag(0.0F);
    fftwf_execute_dft_c2r(inverse_plan_.get(), as_fftw(input.data()), output.data());
}

} // namespace vorn::util::fft

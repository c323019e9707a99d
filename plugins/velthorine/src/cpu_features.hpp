#pragma once

namespace velthorine
{

// Whether this processor has AVX2 and fused multiply-add, for which some loops are also built.
[[nodiscard]] inline bool has_avx2_fma()
{
    // Safe to repeat; needed when this runs before the library's constructors.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

} // namespace velthorine

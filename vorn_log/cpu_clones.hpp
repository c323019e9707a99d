#pragma once

// Marks a function to be built also for AVX2 (with fused multiply-add in the second form) and
// chosen when the library loads on a processor that has it. The functions so marked do the same
// IEEE operations in the same order in every build (no contraction into fused multiply-adds, no
// library calls), so every build gives the same results.
// ThreadSanitizer's runtime is not ready when the loader runs the clones' resolvers, so a
// ThreadSanitizer build keeps the default build only.
// They live in the lowest library, which the framework, the plug-ins and the toolkit all link.
#if defined(__SANITIZE_THREAD__)
#define VORN_AVX2_CLONES
#define VORN_AVX2_FMA_CLONES
#else
#define VORN_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#define VORN_AVX2_FMA_CLONES __attribute__((target_clones("avx2,fma", "default")))
#endif

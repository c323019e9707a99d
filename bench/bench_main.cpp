/*
 * Looks up built plug-in bundles by name in BUILT_BUNDLES and runs the benchmark program: each
 * compiled-in group registers its cases, which then run on a worker thread while the main thread
 * serves main-thread tasks.
 */
#include "bench_bundles.hpp"
#include "cases.hpp"
#include "main_thread_runner.hpp"

#include <benchmark/benchmark.h>

namespace bench
{

std::optional<BundlePaths> find_bundle(std::string_view name)
{
    for (const BundlePaths& bundle : BUILT_BUNDLES)
    {
        // Entries with an empty name never match, even a query for an empty name.
        if (!bundle.name.empty() && bundle.name == name)
        {
            return bundle;
        }
    }
    return std::nullopt;
}

} // namespace bench

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
    {
        return 1;
    }
    bench::register_transform_floors();
#ifdef VORN_BENCH_PLUGINS
    bench::register_wrapper_overhead();
    bench::register_dense_automation();
    bench::register_plugin_cases();
#endif
#ifdef VORN_BENCH_UI
    bench::register_ui_frames();
#endif
#ifdef VORN_BENCH_QUORVANTILLA_EDITOR
    bench::register_quorvantilla_editor_frames();
#endif
    bench::serve_main_thread_while([] { benchmark::RunSpecifiedBenchmarks(); });
    benchmark::Shutdown();
    return 0;
}

#pragma once

// The groups of benchmark cases; each registers its cases with Google Benchmark.

namespace bench
{

// Bare real transforms and convolution products: the floors of the spectral plug-ins.
void register_transform_floors();
// The pass-through plug-in through CLAP and VST3 against calling its run_block directly.
void register_wrapper_overhead();
// Every continuous parameter of Velthorine and Quorvantilla automated on every sample, through
// CLAP and VST3, in short and long blocks.
void register_dense_automation();
// Every built plug-in at its defaults and at the heavy settings.
void register_plugin_cases();
// The editor toolkit's frames of an editor-shaped scene in an X window, against cairo filling it.
void register_ui_frames();
void register_quorvantilla_editor_frames();

} // namespace bench

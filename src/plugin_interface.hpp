#pragma once

#include "block_context.hpp"
#include "category_label.hpp"
#include "channel_buffer.hpp"
#include "editor_interface.hpp"
#include "feature_label.hpp"
#include "note_input_mode.hpp"
#include "parameter_set.hpp"
#include "plugin_job_executors.hpp"
#include "port_layout.hpp"
#include "process_result.hpp"
#include "processing_setup.hpp"
#include "remote_controls.hpp"
#include "setup_context.hpp"
#include "vst3_uid.hpp"

#include <concepts>
#include <memory>
#include <span>
#include <string_view>

namespace vorn
{

// What every plug-in class provides; the CLAP and VST3 wrappers are templates over it.
//
// Descriptor constants (static data of the class):
//   NAME, VENDOR, URL, VERSION, CLAP_ID, CLAP_MANUAL_URL, CLAP_DESCRIPTION, CONTACT_EMAIL: text;
//   CLAP_FEATURES: FeatureLabels; VST3_UID: Vst3Uid; VST3_CATEGORY_LIST: CategoryLabels;
//   PORT_LAYOUTS: PortLayouts, the first one the default; NOTE_INPUT_MODE: NoteInputMode;
//   SPLIT_AT_AUTOMATION: whether the wrappers end a sub-block at every parameter change.
//
// Operations, in the order the wrappers call them:
//   create_default(): the plug-in with its default parameter values (main thread, once per
//     instance). The result is a prvalue, so the wrappers can construct it in place.
//   param_set(): the shared parameter object.
//   make_editor(executors): the editor object, or null for a plug-in without one.
//   configure(layout, setup, context) -> bool: (re)initialise for that layout and setup,
//     allocating what processing needs; false refuses the activation. Under the plug-in lock.
//   reset_state(): clears the signal state without allocating (audio thread, plug-in lock).
//   run_block(main, aux, context) -> ProcessResult: processes one (sub-)block in place (audio
//     thread, plug-in lock; never allocates).
//   define_remote_controls() (optional, see HasRemoteControls).
template <class P>
concept PluginInterface = requires(P& plugin, const PortLayout& layout,
                                   const ProcessingSetup& setup, SetupContext& setup_context,
                                   ChannelBuffer& main, AuxiliaryIo& aux,
                                   BlockContext& block_context, PluginJobExecutors executors)
{
    {
        P::NAME
        } -> std::convertible_to<std::string_view>;
    {
        P::VENDOR
        } -> std::convertible_to<std::string_view>;
    {
        P::URL
        } -> std::convertible_to<std::string_view>;
    {
        P::VERSION
        } -> std::convertible_to<std::string_view>;
    {
        P::CLAP_ID
        } -> std::convertible_to<std::string_view>;
    {
        P::CLAP_MANUAL_URL
        } -> std::convertible_to<std::string_view>;
    {
        P::CLAP_DESCRIPTION
        } -> std::convertible_to<std::string_view>;
    {
        P::CLAP_FEATURES
        } -> std::convertible_to<std::span<const FeatureLabel>>;
    {
        P::CONTACT_EMAIL
        } -> std::convertible_to<std::string_view>;
    {
        P::VST3_UID
        } -> std::convertible_to<Vst3Uid>;
    {
        P::VST3_CATEGORY_LIST
        } -> std::convertible_to<std::span<const CategoryLabel>>;
    {
        P::PORT_LAYOUTS
        } -> std::convertible_to<std::span<const PortLayout>>;
    {
        P::NOTE_INPUT_MODE
        } -> std::convertible_to<NoteInputMode>;
    {
        P::SPLIT_AT_AUTOMATION
        } -> std::convertible_to<bool>;

    {
        P::create_default()
        } -> std::same_as<P>;
    {
        plugin.param_set()
        } -> std::convertible_to<std::shared_ptr<ParameterSet>>;
    {
        plugin.make_editor(executors)
        } -> std::convertible_to<std::unique_ptr<EditorInterface>>;
    {
        plugin.configure(layout, setup, setup_context)
        } -> std::same_as<bool>;
    {plugin.reset_state()};
    {
        plugin.run_block(main, aux, block_context)
        } -> std::same_as<ProcessResult>;
};

// A plug-in that defines remote-control pages (only the CLAP wrapper uses them).
template <class P>
concept HasRemoteControls = requires(const P& plugin)
{
    {
        plugin.define_remote_controls()
        } -> std::convertible_to<RemoteControls>;
};

// The plug-in's remote-control definition; empty for a plug-in without one.
template <PluginInterface P>
[[nodiscard]] RemoteControls remote_controls_of(const P& plugin)
{
    if constexpr (HasRemoteControls<P>)
    {
        return plugin.define_remote_controls();
    }
    else
    {
        static_cast<void>(plugin);
        return {};
    }
}

} // namespace vorn

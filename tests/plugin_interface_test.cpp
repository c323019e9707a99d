/*
 * Checks the plug-in contract with a minimal stereo gain plug-in, both at compile time and at run
 * time. The static_asserts pin which classes satisfy PluginInterface and HasRemoteControls. The
 * tests run one block in place, read remote controls through remote_controls_of, and query
 * ProcessResult. GainPlugin holds its GainParameters through a shared_ptr, so a value set through
 * param_set() is the one run_block reads. PagedGainPlugin differs only by adding
 * define_remote_controls, and NoTransport supplies a default transport with no notes.
 */
#include "plugin_interface.hpp"

#include "params/float_parameter.hpp"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace
{

using vorn::params::FloatParameter;
using vorn::params::FloatValueRange;

class GainParameters : public vorn::ParameterSet
{
public:
    // Defaults to 1.0 within a proportional range of 0 to 2; the in-place test sets it to 2, which
    // doubles each sample.
    FloatParameter gain{"Gain", 1.0f, FloatValueRange::proportional(0.0f, 2.0f)};

    // Lists a single entry with the id "gain" and an empty group path; the test reaches the
    // parameter as index 0 of this list.
    std::vector<vorn::ParameterEntry> list_params() override { return {{"gain", gain, ""}}; }
};

// The smallest plug-in a wrapper can take: a gain on a stereo pair.
class GainPlugin
{
public:
    static constexpr std::string_view NAME = "Gain";
    static constexpr std::string_view VENDOR = "Quennick";
    static constexpr std::string_view URL = "https://quennick.example/plugins/gain";
    static constexpr std::string_view VERSION = "0.1.0";
    static constexpr std::string_view CLAP_ID = "example.quennick.gain";
    static constexpr std::string_view CLAP_MANUAL_URL = URL;
    static constexpr std::string_view CLAP_DESCRIPTION = "A gain";
    static constexpr std::array<vorn::FeatureLabel, 3> CLAP_FEATURES{
        vorn::ClapFeature::AudioEffect, vorn::ClapFeature::Stereo,
        vorn::FeatureLabel::custom("vorn:gain")};
    static constexpr std::string_view CONTACT_EMAIL = "info@quennick.example";
    static constexpr vorn::Vst3Uid VST3_UID = vorn::vst3_uid("GainPluginQnck!!");
    static constexpr std::array<vorn::CategoryLabel, 2> VST3_CATEGORY_LIST{
        vorn::Vst3Category::Fx, vorn::CategoryLabel::custom("Gain")};
    // This is the only layout offered: two main input channels and two main output channels.
    static constexpr std::array<vorn::PortLayout, 1> PORT_LAYOUTS{
        vorn::PortLayout{.main_in_channels = 2, .main_out_channels = 2}};
    static constexpr vorn::NoteInputMode NOTE_INPUT_MODE = vorn::NoteInputMode::NoNotes;
    static constexpr bool SPLIT_AT_AUTOMATION = false;

    static GainPlugin create_default() { return GainPlugin(); }
    // Returns the same shared set that run_block reads, so values changed through it affect the
    // next block.
    std::shared_ptr<vorn::ParameterSet> param_set() { return params_; }
    std::unique_ptr<vorn::EditorInterface> make_editor(vorn::PluginJobExecutors) { return nullptr; }
    bool configure(const vorn::PortLayout&, const vorn::ProcessingSetup&,
                   vorn::SetupContext& context)
    {
        // Reports zero latency at setup and accepts every layout and setup.
        context.report_latency(0);
        return true;
    }
    void reset_state() {}
    vorn::ProcessResult run_block(vorn::ChannelBuffer& main, vorn::AuxiliaryIo&,
                                  vorn::BlockContext&)
    {
        // The gain is read once per block, so a change made during a block takes effect on the
        // next call.
        const float gain = params_->gain.value();
        // Scales every sample of every channel the buffer view exposes, in place; samples outside
        // the view are left untouched.
        for (std::size_t channel = 0; channel < main.channels(); ++channel)
        {
            for (float& sample : main.channel(channel))
            {
                sample *= gain;
            }
        }
        return vorn::ProcessResult::continue_processing();
    }

private:
    // Each instance creates its own parameter set when it is constructed.
    std::shared_ptr<GainParameters> params_ = std::make_shared<GainParameters>();
};

class PagedGainPlugin : public GainPlugin
{
public:
    static PagedGainPlugin create_default() { return PagedGainPlugin(); }
    // Returns one section named Main holding one page named Main, with a single empty slot.
    vorn::RemoteControls define_remote_controls() const
    {
        return {{"Main", {{"Main", {std::nullopt}}}}};
    }
};

// These are compile-time checks: both gain classes satisfy the contract, only the paged one has
// remote controls, and a plain int is rejected.
static_assert(vorn::PluginInterface<GainPlugin>);
static_assert(vorn::PluginInterface<PagedGainPlugin>);
static_assert(!vorn::HasRemoteControls<GainPlugin>);
static_assert(vorn::HasRemoteControls<PagedGainPlugin>);
static_assert(!vorn::PluginInterface<int>);

// Block context with a default-constructed transport; it yields no incoming notes and ignores sent
// notes and latency reports.
class NoTransport : public vorn::BlockContext
{
public:
    const vorn::TransportInfo& playhead() const override { return transport_; }
    std::optional<vorn::midi::NoteMessage> next_note() override { return std::nullopt; }
    void send_note(const vorn::midi::NoteMessage&) override {}
    void report_latency(std::uint32_t) override {}

private:
    vorn::TransportInfo transport_;
};

TEST(PluginInterface, APluginProcessesABufferInPlace)
{
    GainPlugin plugin = GainPlugin::create_default();
    std::array<float, 4> left{1.0f, 2.0f, 3.0f, 4.0f};
    std::array<float, 4> right{-1.0f, -2.0f, -3.0f, -4.0f};
    const std::array<std::span<float>, 2> slices{left, right};
    // The view covers only the first 3 of the 4 samples, so the test can see that the fourth
    // sample is left alone.
    vorn::ChannelBuffer main(slices, 3);
    vorn::AuxiliaryIo aux;
    NoTransport context;

    // Checked against null before use, so an entry that is not a float parameter stops the test
    // here.
    auto* gain = plugin.param_set()->list_params().at(0).handle.as_float();
    ASSERT_NE(gain, nullptr);
    gain->set_plain(2.0f);
    EXPECT_EQ(plugin.run_block(main, aux, context).kind(), vorn::ProcessResult::Kind::Continue);

    // Worked example: at gain 2 the samples 1, 2, 3 become 2, 4, 6, and the fourth sample (4)
    // stays as it was; the right channel mirrors this with negative values.
    EXPECT_EQ(left, (std::array<float, 4>{2.0f, 4.0f, 6.0f, 4.0f}));
    EXPECT_EQ(right, (std::array<float, 4>{-2.0f, -4.0f, -6.0f, -4.0f}));
}

TEST(PluginInterface, RemoteControlsAreEmptyWithoutADefinition)
{
    // A plug-in without define_remote_controls yields an empty list; the paged one yields its
    // single section.
    EXPECT_TRUE(vorn::remote_controls_of(GainPlugin::create_default()).empty());
    const vorn::RemoteControls controls =
        vorn::remote_controls_of(PagedGainPlugin::create_default());
    ASSERT_EQ(controls.size(), 1u);
    EXPECT_EQ(controls[0].pages.at(0).name, "Main");
}

TEST(ProcessResult, TailQueriesFollowTheKind)
{
    // failed and continue_processing carry no tail, tail(480) reports 480, and keep_running
    // reports the largest std::uint32_t value.
    EXPECT_EQ(vorn::ProcessResult::failed("no").reported_tail(), 0u);
    EXPECT_EQ(vorn::ProcessResult::failed("no").message(), "no");
    EXPECT_EQ(vorn::ProcessResult::continue_processing().reported_tail(), 0u);
    EXPECT_EQ(vorn::ProcessResult::tail(480).reported_tail(), 480u);
    EXPECT_EQ(vorn::ProcessResult::keep_running().reported_tail(), 4294967295u);
}

} // namespace

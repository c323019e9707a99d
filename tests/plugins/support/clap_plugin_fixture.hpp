#pragma once

// A plug-in library loaded through its CLAP entry by the test host, for the host-side tests of
// one plug-in: its descriptor, its parameters and one instance activated for processing.

#include "tests/host/clap/clap_library.hpp"
#include "tests/host/clap/plugin_instance.hpp"
#include "tests/host/clap/test_host.hpp"

#include "wrapper/clap/abi/all.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::testing
{

namespace clap_abi = vorn::wrapper::clap::abi;

class ClapPluginFixture
{
public:
    ClapPluginFixture(const std::string& bundle, const std::string& plugin_id)
        : library_(bundle), instance_(library_, host_, plugin_id)
    {
    }

    [[nodiscard]] const clap_abi::clap_plugin_descriptor& descriptor() const
    {
        const clap_abi::clap_plugin_factory* factory = library_.factory();
        if (factory == nullptr || factory->get_plugin_count(factory) != 1)
        {
            throw std::runtime_error("the library does not report one plug-in");
        }
        return *factory->get_plugin_descriptor(factory, 0);
    }

    [[nodiscard]] std::vector<std::string> features() const
    {
        std::vector<std::string> texts;
        for (const char* const* feature = descriptor().features; *feature != nullptr; ++feature)
        {
            texts.emplace_back(*feature);
        }
        return texts;
    }

    [[nodiscard]] const clap_abi::clap_plugin_params& params() const
    {
        const auto* params =
            instance_.extension<clap_abi::clap_plugin_params>(clap_abi::CLAP_EXT_PARAMS);
        if (params == nullptr)
        {
            throw std::runtime_error("no params extension");
        }
        return *params;
    }

    // The parameter's display text for a CLAP value, as the host shows it.
    [[nodiscard]] std::string value_text(std::string_view id, double value) const
    {
        char text[256] = {};
        if (!params().value_to_text(instance_.plugin(), id_hash(id), value, text, sizeof(text)))
        {
            return "<refused>";
        }
        return text;
    }

    // The CLAP value the parameter reads from a typed text, as the host asks for it; absent when
    // the text is refused.
    [[nodiscard]] std::optional<double> text_value(std::string_view id,
                                                   const std::string& text) const
    {
        double value = 0.0;
        if (!params().text_to_value(instance_.plugin(), id_hash(id), text.c_str(), &value))
        {
            return std::nullopt;
        }
        return value;
    }

    // The 31-bit hash hosts see as a parameter's id.
    [[nodiscard]] static std::uint32_t id_hash(std::string_view id)
    {
        std::uint32_t h = 0;
        for (const char c : id)
        {
            h = h * 31 + static_cast<unsigned char>(c);
        }
        return h & 0x7FFFFFFF;
    }

    test_host::PluginInstance& instance() { return instance_; }
    test_host::TestHost& host() { return host_; }

private:
    test_host::ClapLibrary library_;
    test_host::TestHost host_;
    test_host::PluginInstance instance_;
};

} // namespace vorn::testing

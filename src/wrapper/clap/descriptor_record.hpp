#pragma once

#include "feature_label.hpp"
#include "wrapper/clap/abi/entry.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::wrapper::clap
{

// The descriptor texts of one plug-in type, as its constants give them.
struct DescriptorTexts
{
    std::string_view clap_id;
    std::string_view name;
    std::string_view vendor;
    std::string_view url;
    std::string_view version;
    std::string_view manual_url;
    std::string_view description;
    std::span<const FeatureLabel> features;
};

// A CLAP plug-in descriptor together with the zero-terminated copies of everything it points at.
// Never changed after it is built; the record must not move, since the descriptor points into it.
class DescriptorRecord
{
public:
    // Fatal ("`NAME` contained null bytes", ...) when a text holds a zero byte.
    explicit DescriptorRecord(const DescriptorTexts& texts);
    DescriptorRecord(const DescriptorRecord&) = delete;
    DescriptorRecord& operator=(const DescriptorRecord&) = delete;

    [[nodiscard]] const abi::clap_plugin_descriptor* descriptor() const { return &descriptor_; }
    // Whether `id` has the same bytes as CLAP_ID.
    [[nodiscard]] bool matches_id(std::string_view id) const { return id == clap_id_; }

private:
    std::string clap_id_;
    std::string name_;
    std::string vendor_;
    std::string url_;
    std::string version_;
    std::string manual_url_;
    std::string description_;
    std::vector<std::string> features_;
    std::vector<const char*> feature_pointers_;
    abi::clap_plugin_descriptor descriptor_{};
};

} // namespace vorn::wrapper::clap

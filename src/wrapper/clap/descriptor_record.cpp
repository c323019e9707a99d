/*
 * Builds a CLAP plug-in descriptor from a plug-in type's texts, turning each into an owned string
 * and refusing any that holds a zero byte. The descriptor's char pointers and its feature list
 * then point into those strings. The object must stay where it was built for those pointers to
 * stay valid.
 */
#include "wrapper/clap/descriptor_record.hpp"

#include "vorn_log/fatal.hpp"

namespace vorn::wrapper::clap
{
namespace
{

std::string checked_copy(std::string_view text, std::string_view constant_name)
{
    // An embedded zero byte would cut the text short once it is read as a C string, so it is fatal
    // instead.
    if (text.find('\0') != std::string_view::npos)
    {
        std::string message = "`";
        message.append(constant_name).append("` contained null bytes");
        vorn::fatal(message);
    }
    return std::string(text);
}

} // namespace

DescriptorRecord::DescriptorRecord(const DescriptorTexts& texts)
    : clap_id_(checked_copy(texts.clap_id, "CLAP_ID")), name_(checked_copy(texts.name, "NAME")),
      vendor_(checked_copy(texts.vendor, "VENDOR")), url_(checked_copy(texts.url, "URL")),
      version_(checked_copy(texts.version, "VERSION")),
      manual_url_(checked_copy(texts.manual_url, "CLAP_MANUAL_URL")),
      description_(checked_copy(texts.description, "CLAP_DESCRIPTION"))
{
    features_.reserve(texts.features.size());
    for (const FeatureLabel& feature : texts.features)
    {
        features_.push_back(checked_copy(feature.text(), "CLAP_FEATURES"));
    }
    // Pointers are taken only once features_ is complete, so no later growth can move the strings
    // they point at; the trailing nullptr ends the list.
    feature_pointers_.reserve(features_.size() + 1);
    for (const std::string& feature : features_)
    {
        feature_pointers_.push_back(feature.c_str());
    }
    feature_pointers_.push_back(nullptr);

    descriptor_.clap_version = abi::CLAP_VERSION;
    descriptor_.id = clap_id_.c_str();
    descriptor_.name = name_.c_str();
    descriptor_.vendor = vendor_.c_str();
    descriptor_.url = url_.c_str();
    descriptor_.manual_url = manual_url_.c_str();
    // No support URL is offered, so the descriptor carries null for it.
    descriptor_.support_url = nullptr;
    descriptor_.version = version_.c_str();
    descriptor_.description = description_.c_str();
    descriptor_.features = feature_pointers_.data();
}

} // namespace vorn::wrapper::clap

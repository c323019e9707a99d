#pragma once

// The factory and class information records of a module's one class.

#include "category_label.hpp"
#include "vst3_uid.hpp"
#include "wrapper/vst3/abi/factory.hpp"

#include <span>
#include <string>
#include <string_view>

namespace vorn::wrapper::vst3
{

inline constexpr std::string_view SDK_VERSION = "VST 3.6.14";

// What the records are filled from: the plug-in's descriptor constants.
struct ClassRecord
{
    Vst3Uid uid{};
    std::string_view name;
    std::string_view vendor;
    std::string_view version;
    std::string_view url;
    std::string_view email;
    // The subcategory labels joined with "|".
    std::string subcategories;
};

// The labels' texts joined with "|" (no spaces, no leading or trailing separator).
[[nodiscard]] std::string join_subcategories(std::span<const CategoryLabel> labels);

// Each fills the whole record; bytes not named are zero.
void fill_factory_info(abi::PFactoryInfo& info, const ClassRecord& record);
void fill_class_info(abi::PClassInfo& info, const ClassRecord& record);
void fill_class_info(abi::PClassInfo2& info, const ClassRecord& record);
void fill_class_info(abi::PClassInfoW& info, const ClassRecord& record);

} // namespace vorn::wrapper::vst3

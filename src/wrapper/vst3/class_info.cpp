/*
 * Fills the factory record and the three class information records a host queries, all from one
 * ClassRecord. Every filler zeroes its record first. fill_common sets the class id, cardinality
 * and category shared by the class records, and each overload then adds its own name and version
 * fields. The PClassInfoW overload writes them as UTF-16 (tchar), while the others write them as
 * 8-bit text.
 */
#include "wrapper/vst3/class_info.hpp"

#include "wrapper/vst3/text_fields.hpp"

#include <cstring>

namespace vorn::wrapper::vst3
{
namespace
{

template <typename Info>
void fill_common(Info& info, const ClassRecord& record)
{
    std::memset(&info, 0, sizeof info);
    // Copies every uid byte, so the record's cid must be at least as large as the uid.
    std::memcpy(info.cid, record.uid.data(), record.uid.size());
    info.cardinality = abi::kManyInstances;
    copy_to_char8(info.category, abi::kVstAudioEffectClass);
}

} // namespace

// For example, the labels "Fx" and "Delay" give "Fx|Delay"; no labels give an empty string.
std::string join_subcategories(std::span<const CategoryLabel> labels)
{
    std::string joined;
    for (std::size_t i = 0; i < labels.size(); ++i)
    {
        if (i > 0)
        {
            joined += '|';
        }
        joined += labels[i].text();
    }
    return joined;
}

void fill_factory_info(abi::PFactoryInfo& info, const ClassRecord& record)
{
    std::memset(&info, 0, sizeof info);
    copy_to_char8(info.vendor, record.vendor);
    copy_to_char8(info.url, record.url);
    copy_to_char8(info.email, record.email);
    info.flags = abi::kUnicode;
}

void fill_class_info(abi::PClassInfo& info, const ClassRecord& record)
{
    fill_common(info, record);
    copy_to_char8(info.name, record.name);
}

void fill_class_info(abi::PClassInfo2& info, const ClassRecord& record)
{
    fill_common(info, record);
    copy_to_char8(info.name, record.name);
    info.classFlags = abi::kSimpleModeSupported;
    copy_to_char8(info.subCategories, record.subcategories);
    copy_to_char8(info.vendor, record.vendor);
    copy_to_char8(info.version, record.version);
    copy_to_char8(info.sdkVersion, SDK_VERSION);
}

void fill_class_info(abi::PClassInfoW& info, const ClassRecord& record)
{
    fill_common(info, record);
    copy_to_tchar(info.name, record.name);
    info.classFlags = abi::kSimpleModeSupported;
    // Subcategories stay 8-bit even in the wide record, because the record's field is char8.
    copy_to_char8(info.subCategories, record.subcategories);
    copy_to_tchar(info.vendor, record.vendor);
    copy_to_tchar(info.version, record.version);
    copy_to_tchar(info.sdkVersion, SDK_VERSION);
}

} // namespace vorn::wrapper::vst3

#include "layout_mode.hpp"

#include <nlohmann/json.hpp>

namespace quorvantilla
{
namespace
{

constexpr std::string_view COLLAPSED = "collapsed";
constexpr std::string_view ANALYZER_VISIBLE = "analyzer-visible";

std::optional<LayoutMode> mode_named(std::string_view name)
{
    if (name == COLLAPSED)
    {
        return LayoutMode::Collapsed;
    }
    if (name == ANALYZER_VISIBLE)
    {
        return LayoutMode::AnalyzerVisible;
    }
    return std::nullopt;
}

} // namespace

vorn_prellix::state::EditorSize layout_size(LayoutMode mode)
{
    switch (mode)
    {
    case LayoutMode::Collapsed:
        return {680, 530};
    case LayoutMode::AnalyzerVisible:
        return {1360, 530};
    }
    return {680, 530};
}

std::string write_layout_mode(LayoutMode mode)
{
    switch (mode)
    {
    case LayoutMode::Collapsed:
        return "\"collapsed\"";
    case LayoutMode::AnalyzerVisible:
        return "\"analyzer-visible\"";
    }
    return "\"collapsed\"";
}

std::optional<LayoutMode> read_layout_mode(std::string_view json)
{
    const nlohmann::json value = nlohmann::json::parse(json, nullptr, false);
    if (value.is_string())
    {
        return mode_named(value.get_ref<const std::string&>());
    }
    // The object form: the mode's name as the only key, with null as its value.
    if (value.is_object() && value.size() == 1 && value.begin().value().is_null())
    {
        return mode_named(value.begin().key());
    }
    return std::nullopt;
}

} // namespace quorvantilla

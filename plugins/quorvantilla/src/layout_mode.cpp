#include "layout_mode.hpp"

#include <nlohmann/json.hpp>

namespace quorvantilla
{
namespace
{

constexpr std::string_view COLLAPSED = "collapsed";
constexpr std::string_view ANALYZER_VISIBLE = "analyzer-visible";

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
    if (!value.is_string())
    {
        return std::nullopt;
    }
    const auto& text = value.get_ref<const std::string&>();
    if (text == COLLAPSED)
    {
        return LayoutMode::Collapsed;
    }
    if (text == ANALYZER_VISIBLE)
    {
        return LayoutMode::AnalyzerVisible;
    }
    return std::nullopt;
}

} // namespace quorvantilla

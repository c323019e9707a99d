#include "layout_mode.hpp"

#include <nlohmann/json.hpp>

#include <string>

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

// Takes a JSON string, or an object with one key whose value is null, and keeps the text of that
// string or key. Anything else fails the parse: a second key (a repeated one too, which a
// document reader would otherwise let overwrite the first), any other value, nesting.
class ModeNameReader final : public nlohmann::json_sax<nlohmann::json>
{
public:
    std::optional<std::string> name;

    bool null() override
    {
        // Only as the value of the object's one key.
        return in_object_ && name.has_value();
    }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool string(string_t& text) override
    {
        if (in_object_ || started_)
        {
            return false;
        }
        started_ = true;
        name = text;
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        if (started_)
        {
            return false;
        }
        started_ = true;
        in_object_ = true;
        return true;
    }
    bool key(string_t& text) override
    {
        if (name.has_value())
        {
            return false;
        }
        name = text;
        return true;
    }
    bool end_object() override { return name.has_value(); }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
    {
        return false;
    }

private:
    bool started_ = false;
    bool in_object_ = false;
};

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
    ModeNameReader reader;
    const bool accepted = nlohmann::json::sax_parse(json.begin(), json.end(), &reader,
                                                    nlohmann::json::input_format_t::json, true);
    if (!accepted || !reader.name.has_value())
    {
        return std::nullopt;
    }
    return mode_named(*reader.name);
}

} // namespace quorvantilla

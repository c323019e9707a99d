#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace vorn::state
{

// One saved parameter value. The alternatives keep this order, which is also the order of their
// names in the document: "f32" (a float parameter's plain value), "i32" (an integer parameter's
// plain value, or the index of an enum without keys), "bool", "string" (the key of an enum with
// keys).
using StoredValue = std::variant<float, std::int32_t, bool, std::string>;

// What a host stores for an instance. std::map orders its string keys by their bytes, which is the
// order in which the document lists them.
struct PluginState
{
    // The plug-in's version when it was saved; read back but not compared with anything.
    std::string version;
    std::map<std::string, StoredValue> params;
    // Each persisted field's own JSON text, stored in the document as a JSON string.
    std::map<std::string, std::string> fields;

    bool operator==(const PluginState&) const = default;
};

} // namespace vorn::state

#pragma once

#include "vorn_log/fatal.hpp"

#include <string_view>

namespace vorn::wrapper::clap
{

// "'<type>::<function>' is a null pointer, but this is not allowed" as a fatal error.
[[noreturn]] void null_function(std::string_view type_name, std::string_view function_name);

// A handle to a record the host provides (the host itself, its extensions, event lists, streams).
// Every function is reached through function(), which refuses a null entry with a fatal error that
// names the record type and the function.
template <typename Record>
class ClapPtr
{
public:
    ClapPtr(const Record* record, std::string_view type_name)
        : record_(record), type_name_(type_name)
    {
    }

    [[nodiscard]] const Record* get() const { return record_; }

    // The function in `member`; fatal when the host left it null. Never allocates unless it fails.
    template <typename Function>
    [[nodiscard]] Function function(Function Record::*member, std::string_view name) const
    {
        Function entry = record_->*member;
        if (entry == nullptr)
        {
            null_function(type_name_, name);
        }
        return entry;
    }

private:
    const Record* record_;
    std::string_view type_name_;
};

} // namespace vorn::wrapper::clap

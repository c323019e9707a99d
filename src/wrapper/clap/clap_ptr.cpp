/*
 * Builds the fatal message for a null host function, quoting the record type and function name
 * joined by "::".
 */
#include "wrapper/clap/clap_ptr.hpp"

#include <string>

namespace vorn::wrapper::clap
{

void null_function(std::string_view type_name, std::string_view function_name)
{
    std::string message = "'";
    message.append(type_name).append("::").append(function_name);
    message.append("' is a null pointer, but this is not allowed");
    vorn::fatal(message);
}

} // namespace vorn::wrapper::clap

#pragma once

// CLAP 1.1.8 C ABI: byte streams used by the state extension.

#include "wrapper/clap/abi/version.hpp"

namespace vorn::wrapper::clap::abi
{

struct clap_istream
{
    void* ctx;
    // Answers the number of bytes read, 0 at the end of the stream, below 0 on error.
    std::int64_t (*read)(const clap_istream* stream, void* buffer, std::uint64_t size);
};
static_assert(sizeof(clap_istream) == 16 && alignof(clap_istream) == 8);
static_assert(offsetof(clap_istream, ctx) == 0);
static_assert(offsetof(clap_istream, read) == 8);

struct clap_ostream
{
    void* ctx;
    // Answers the number of bytes written, below 0 on error.
    std::int64_t (*write)(const clap_ostream* stream, const void* buffer, std::uint64_t size);
};
static_assert(sizeof(clap_ostream) == 16 && alignof(clap_ostream) == 8);
static_assert(offsetof(clap_ostream, ctx) == 0);
static_assert(offsetof(clap_ostream, write) == 8);

} // namespace vorn::wrapper::clap::abi

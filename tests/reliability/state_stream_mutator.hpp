#pragma once

// Streams for a plug-in's state load, made from a document the plug-in saved itself: the document
// as it was, documents with changed members, documents with damaged bytes, and streams whose
// length field does not match what follows.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace reliability
{

struct StateStream
{
    // The whole stream: the 8-byte little-endian length and what follows.
    std::vector<std::uint8_t> bytes;
    // True when the stream is the saved document unchanged, so the load has to succeed.
    bool must_load = false;
};

class StateStreamMutator
{
public:
    explicit StateStreamMutator(std::mt19937_64& rng) : rng_(rng) {}

    // One stream made from `document` (the JSON text a save wrote after its length field).
    [[nodiscard]] StateStream next(const std::string& document);

    // Splits a saved stream into its document; empty when the stream is shorter than its length.
    [[nodiscard]] static std::string document_of(const std::vector<std::uint8_t>& stream);
    // The document behind a correct length field.
    [[nodiscard]] static std::vector<std::uint8_t> framed(const std::string& document);

private:
    [[nodiscard]] std::string changed_members(const std::string& document);
    [[nodiscard]] std::string damaged_bytes(std::string document);
    [[nodiscard]] std::vector<std::uint8_t> bad_framing(const std::string& document);
    [[nodiscard]] std::string random_text();
    [[nodiscard]] std::size_t below(std::size_t n);

    std::mt19937_64& rng_;
};

} // namespace reliability

#pragma once

// Streams for a plug-in's state load, made from a document the plug-in saved itself: the document
// as it was, documents with changed members, documents with damaged bytes, and streams whose
// framing does not match what follows (a length field that lies, or a stream that holds no
// document, a cut one or one with text after it).

#include "fuzz_source.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace reliability
{

// How a standard frames the document in its state stream.
enum class StateFraming
{
    // An 8-byte little-endian length, then the document (CLAP).
    LengthField,
    // The document is the whole stream (VST3).
    WholeStream,
};

struct StateStream
{
    // The whole stream, framed as asked.
    std::vector<std::uint8_t> bytes;
    // True when the stream is the saved document unchanged, so the load has to succeed.
    bool must_load = false;
};

class StateStreamMutator
{
public:
    explicit StateStreamMutator(FuzzSource& source,
                                StateFraming framing = StateFraming::LengthField)
        : source_(source), framing_(framing)
    {
    }

    // One stream made from `document` (the JSON text of a save, without its framing).
    [[nodiscard]] StateStream next(const std::string& document);

    // Splits a saved stream into its document; empty when the stream is shorter than its length.
    [[nodiscard]] static std::string document_of(const std::vector<std::uint8_t>& stream);
    // The document behind a correct length field.
    [[nodiscard]] static std::vector<std::uint8_t> framed(const std::string& document);

private:
    [[nodiscard]] std::string changed_members(const std::string& document);
    [[nodiscard]] std::string damaged_bytes(std::string document);
    [[nodiscard]] std::vector<std::uint8_t> bad_framing(const std::string& document);
    [[nodiscard]] std::vector<std::uint8_t> bad_whole_stream(const std::string& document);
    [[nodiscard]] std::vector<std::uint8_t> frame(const std::string& document) const;
    [[nodiscard]] std::string random_text();
    [[nodiscard]] std::size_t below(std::size_t n);

    FuzzSource& source_;
    StateFraming framing_;
};

} // namespace reliability

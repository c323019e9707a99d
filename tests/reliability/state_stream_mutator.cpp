/*
 * Produces the state streams a fuzzer loads into a plug-in, starting from a saved JSON document.
 * next chooses with equal odds among four outcomes: the document unchanged (the only stream whose
 * flag is true), its members altered, its bytes damaged, or a broken frame. framing_ decides the
 * framing: LengthField puts an 8-byte little-endian length before the text, and WholeStream sends
 * the text alone. Every random choice goes through source_, by below, uniform or bits, so a given
 * draw sequence reproduces the same stream.
 */
#include "state_stream_mutator.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace reliability
{

namespace
{

void put_length(std::vector<std::uint8_t>& bytes, std::uint64_t length)
{
    // Least significant byte first: a length of 300 is written as 2C 01 followed by six zero
    // bytes.
    for (int i = 0; i < 8; ++i)
    {
        bytes.push_back(static_cast<std::uint8_t>(length >> (8 * i)));
    }
}

} // namespace

std::vector<std::uint8_t> StateStreamMutator::framed(const std::string& document)
{
    std::vector<std::uint8_t> bytes;
    put_length(bytes, document.size());
    bytes.insert(bytes.end(), document.begin(), document.end());
    return bytes;
}

std::string StateStreamMutator::document_of(const std::vector<std::uint8_t>& stream)
{
    // A stream too short for the length field yields an empty document.
    if (stream.size() < 8)
    {
        return {};
    }
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i)
    {
        length |= static_cast<std::uint64_t>(stream[i]) << (8 * i);
    }
    // Comparing against size - 8 instead of adding 8 to the length keeps a huge length, such as
    // the largest uint64, from wrapping. Bytes past the length are ignored.
    if (length > stream.size() - 8)
    {
        return {};
    }
    return std::string(stream.begin() + 8,
                       stream.begin() + 8 + static_cast<std::ptrdiff_t>(length));
}

std::size_t StateStreamMutator::below(std::size_t n)
{
    return static_cast<std::size_t>(source_.below(n));
}

std::vector<std::uint8_t> StateStreamMutator::frame(const std::string& document) const
{
    switch (framing_)
    {
    case StateFraming::LengthField:
        return framed(document);
    case StateFraming::WholeStream:
        return {document.begin(), document.end()};
    }
    // Reached only for a framing value outside the enum.
    return {};
}

StateStream StateStreamMutator::next(const std::string& document)
{
    switch (below(4))
    {
    case 0:
        return {frame(document), true};
    case 1:
        return {frame(changed_members(document)), false};
    case 2:
        return {frame(damaged_bytes(document)), false};
    // The broken frame is built as raw bytes instead of going through frame, since the framing
    // itself is what gets broken.
    default:
        return {framing_ == StateFraming::LengthField ? bad_framing(document)
                                                      : bad_whole_stream(document),
                false};
    }
}

std::string StateStreamMutator::random_text()
{
    static const char* const texts[] = {"",
                                        "x",
                                        "stereo",
                                        "0",
                                        "-1",
                                        "nan",
                                        "inf",
                                        "\xC3\xA9t\xC3\xA9",
                                        "\xFF\xFE",
                                        "{\"scale_factor\":1.0}",
                                        "{\"scale_factor\":0}",
                                        "{\"scale_factor\":-3}",
                                        "{\"scale_factor\":1e300}",
                                        "{\"scale_factor\":null}",
                                        "{\"scale_factor\":\"2\"}",
                                        "{",
                                        "[]",
                                        "null"};
    // One in four gives up to 39 arbitrary bytes, NULs included; otherwise one of the listed
    // texts.
    if (below(4) == 0)
    {
        // An arbitrary byte string, often not UTF-8.
        std::string text(below(40), '\0');
        for (char& c : text)
        {
            c = static_cast<char>(below(256));
        }
        return text;
    }
    return texts[below(std::size(texts))];
}

std::string StateStreamMutator::changed_members(const std::string& document)
{
    // With exceptions off, bad JSON parses to a discarded value; it and any non-object document
    // are returned unchanged.
    nlohmann::json doc = nlohmann::json::parse(document, nullptr, false);
    if (doc.is_discarded() || !doc.is_object())
    {
        return document;
    }
    const auto random_number = [&]() -> nlohmann::json
    {
        static const double numbers[] = {0.0,   -0.0, 1.0,   -1.0,  0.5, 1e-40, 1e30,
                                         -1e30, 3e38, -3e38, 1e300, 2.5, 100.0, -100.0};
        // One in three is uniform in -10 to 10; the rest are fixed values, some beyond float range
        // (1e300) or below its normal range (1e-40).
        if (below(3) == 0)
        {
            return source_.uniform(-10.0, 10.0);
        }
        return numbers[below(std::size(numbers))];
    };
    const auto random_stored_value = [&]() -> nlohmann::json
    {
        // The shapes include well-formed typed objects, an object with two type tags, a bare
        // string instead of an object, and f32 set to null. Case 1 uses all 32 bits, so any int32
        // can appear; case 2 gives -20 to 19.
        switch (below(8))
        {
        case 0:
            return {{"f32", random_number()}};
        case 1:
            return {{"i32", static_cast<std::int32_t>(source_.bits())}};
        case 2:
            return {{"i32", static_cast<std::int64_t>(below(40)) - 20}};
        case 3:
            return {{"bool", below(2) == 0}};
        case 4:
            return {{"string", random_text()}};
        case 5:
            return {{"f32", random_number()}, {"i32", 1}};
        case 6:
            return random_text();
        default:
            return {{"f32", nullptr}};
        }
    };

    // One to three changes, each applied to the document left by the one before.
    const std::size_t changes = 1 + below(3);
    for (std::size_t change = 0; change < changes; ++change)
    {
        // operator[] adds a null member when params or fields is missing, so the output can gain
        // such nulls. The is_object checks below then skip them.
        nlohmann::json& params = doc["params"];
        nlohmann::json& fields = doc["fields"];
        // Three in ten replace a stored value; then in turn: add one under a random key, remove
        // one, set a field, change the version, drop a top-level member, add an unknown member, or
        // switch to the array form.
        switch (below(10))
        {
        case 0:
        case 1:
        case 2:
            if (params.is_object() && !params.empty())
            {
                auto it = params.begin();
                // The member is chosen by advancing a uniformly drawn number of steps from the
                // first.
                std::advance(it, static_cast<std::ptrdiff_t>(below(params.size())));
                *it = random_stored_value();
            }
            break;
        case 3:
            if (params.is_object())
            {
                params[random_text()] = random_stored_value();
            }
            break;
        case 4:
            if (params.is_object() && !params.empty())
            {
                auto it = params.begin();
                std::advance(it, static_cast<std::ptrdiff_t>(below(params.size())));
                params.erase(it);
            }
            break;
        case 5:
            if (fields.is_object())
            {
                // When fields is empty, or on half the draws otherwise, the key is random; the
                // rest overwrite the first field.
                const std::string key =
                    fields.empty() || below(2) == 0 ? random_text() : fields.begin().key();
                // One in four sets a number from 0 to 8, otherwise text.
                fields[key] =
                    below(4) == 0 ? nlohmann::json(below(9)) : nlohmann::json(random_text());
            }
            break;
        case 6:
            doc["version"] = below(2) == 0 ? nlohmann::json(random_text()) : random_number();
            break;
        case 7:
        {
            static const char* const members[] = {"version", "params", "fields"};
            doc.erase(members[below(3)]);
            break;
        }
        case 8:
            doc[random_text()] = random_stored_value();
            break;
        default:
            // Only when all three members exist; the array form returns at once and skips any
            // remaining changes.
            if (doc.contains("version") && doc.contains("params") && doc.contains("fields"))
            {
                // The array form of the same document.
                return nlohmann::json::array({doc["version"], doc["params"], doc["fields"]})
                    .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
            }
            break;
        }
    }
    // The replace handler writes invalid UTF-8 from random_text as replacement characters instead
    // of throwing.
    return doc.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string StateStreamMutator::damaged_bytes(std::string document)
{
    switch (below(3))
    {
    case 0:
        // below(size + 1) can keep the whole document or leave it empty.
        document.resize(below(document.size() + 1));
        break;
    case 1:
    {
        const std::size_t flips = 1 + below(4);
        for (std::size_t i = 0; i < flips && !document.empty(); ++i)
        {
            // A position can be drawn twice and a new byte can equal the old, so fewer than flips
            // bytes may change.
            document[below(document.size())] = static_cast<char>(below(256));
        }
        break;
    }
    default:
    {
        static const char* const inserts[] = {"{",   "}", "[", "]", ",",       ":", "\"", "\\",
                                              "\\u", "0", "-", "e", "1e99999", " ", "\n", "null"};
        // The token goes anywhere from before the first byte to after the last.
        document.insert(below(document.size() + 1), inserts[below(std::size(inserts))]);
        break;
    }
    }
    return document;
}

std::vector<std::uint8_t> StateStreamMutator::bad_framing(const std::string& document)
{
    std::vector<std::uint8_t> bytes;
    switch (below(8))
    {
    case 0:
        // A zero length leaves no document at all.
        put_length(bytes, 0);
        break;
    case 1:
        // The length promises more than the stream holds.
        put_length(bytes, document.size() + 1 + below(1000));
        bytes.insert(bytes.end(), document.begin(), document.end());
        break;
    case 2:
        // Far more than the stream holds, and more than any state needs.
        put_length(bytes, below(2) == 0 ? std::numeric_limits<std::uint64_t>::max()
                                        : (std::uint64_t{1} << 40));
        bytes.insert(bytes.end(), document.begin(), document.end());
        break;
    case 3:
        // The length cuts the document short.
        put_length(bytes, below(document.size()));
        bytes.insert(bytes.end(), document.begin(), document.end());
        break;
    case 4:
        // Not even a whole length field. At least one byte: the test host's input stream
        // passes a null source to memcpy when it holds no bytes at all.
        for (std::size_t i = 1 + below(7); i > 0; --i)
        {
            bytes.push_back(static_cast<std::uint8_t>(below(256)));
        }
        break;
    case 5:
    {
        // Nesting far deeper than any document.
        const std::size_t depth = 100 + below(400);
        // 100 to 499 levels of brackets with a correct length, so the frame itself is sound.
        return framed(std::string(depth, '[') + std::string(depth, ']'));
    }
    case 6:
    {
        // Up to 1999 random bytes, correctly framed.
        std::string garbage(below(2000), '\0');
        for (char& c : garbage)
        {
            c = static_cast<char>(below(256));
        }
        return framed(garbage);
    }
    default:
        // The document followed by text after it.
        return framed(document + (below(2) == 0 ? "x" : "\n \t"));
    }
    // Cases 0 to 4 build bytes here; the others have already returned.
    return bytes;
}

std::vector<std::uint8_t> StateStreamMutator::bad_whole_stream(const std::string& document)
{
    std::string text;
    switch (below(5))
    {
    case 0:
        // An empty stream.
        break;
    case 1:
        // Case 0 above leaves text empty, giving a stream of no bytes; this one keeps fewer bytes
        // than the whole document.
        text = document.substr(0, below(document.size()));
        break;
    case 2:
    {
        const std::size_t depth = 100 + below(400);
        text = std::string(depth, '[') + std::string(depth, ']');
        break;
    }
    case 3:
        text.resize(below(2000));
        for (char& c : text)
        {
            c = static_cast<char>(below(256));
        }
        break;
    default:
        text = document + (below(2) == 0 ? "x" : "\n \t");
        break;
    }
    // No length field: the text's bytes are the entire stream.
    return {text.begin(), text.end()};
}

} // namespace reliability

#include "vorn_ui/text/font_database.hpp"

#include "vorn_log/fatal.hpp"
#include "vorn_log/logger.hpp"

#include <cstdlib>

#include FT_MODULE_H
#include FT_SYSTEM_H

namespace vorn::ui::text
{
namespace
{

constexpr const char* log_target = "vorn::ui::text::fonts";

// The library's allocator. FreeType's default one dies with the library's first owner, but cairo
// may keep faces (which hold references to the library) in its caches beyond that, so the
// library is made over this one, which lives as long as the program and holds no state.
void* ft_alloc(FT_Memory, long size)
{
    return std::malloc(static_cast<std::size_t>(size));
}
void ft_free(FT_Memory, void* block)
{
    std::free(block);
}
void* ft_realloc(FT_Memory, long, long new_size, void* block)
{
    return std::realloc(block, static_cast<std::size_t>(new_size));
}
FT_MemoryRec_ ft_memory{nullptr, &ft_alloc, &ft_free, &ft_realloc};

bool same_family(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
    {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i)
    {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
        {
            return false;
        }
    }
    return true;
}

// Whether `candidate` is a better match for `weight` than `best` (null: anything is).
bool nearer(const FontFace& candidate, const FontFace* best, int weight)
{
    if (best == nullptr)
    {
        return true;
    }
    const int distance = std::abs(candidate.weight() - weight);
    const int best_distance = std::abs(best->weight() - weight);
    return distance < best_distance ||
           (distance == best_distance && candidate.weight() < best->weight());
}

} // namespace

FontDatabase::FontDatabase()
{
    if (FT_New_Library(&ft_memory, &library_) != 0)
    {
        vorn::fatal("FreeType could not be initialised");
    }
    FT_Add_Default_Modules(library_);
    FT_Set_Default_Properties(library_);
}

FontDatabase::~FontDatabase()
{
    faces_.clear();
    // Each face holds its own reference to the library, so the order does not matter.
    FT_Done_Library(library_);
}

bool FontDatabase::add_font(std::vector<std::uint8_t> data)
{
    const std::size_t size = data.size();
    std::string error;
    auto face = FontFace::open(library_, std::move(data), error);
    if (face == nullptr)
    {
        VORN_LOG_WARN(log_target,
                      "font of " + std::to_string(size) + " bytes not registered: " + error);
        return false;
    }
    faces_.push_back(std::move(face));
    return true;
}

const FontFace* FontDatabase::find(std::span<const std::string> families, int weight) const
{
    for (const std::string& family : families)
    {
        const FontFace* best = nullptr;
        for (const auto& face : faces_)
        {
            if (same_family(face->family(), family) && nearer(*face, best, weight))
            {
                best = face.get();
            }
        }
        if (best != nullptr)
        {
            return best;
        }
    }
    const FontFace* best = nullptr;
    for (const auto& face : faces_)
    {
        if (nearer(*face, best, weight))
        {
            best = face.get();
        }
    }
    return best;
}

} // namespace vorn::ui::text

/*
 * Sorts a flat list of served files into four browsable lists by the ending of their paths, and
 * answers text searches over such lists. A build empties the lists, puts each file in at most one
 * of them, passes over files of other kinds and sorts at the end. The filter returns positions
 * rather than entries, so its result fits only the list it was given and goes stale once that list
 * is rebuilt.
 */
#include "engine/CDataCatalogue.h"
#include "engine/TextHelpers.h"

#include <algorithm>

namespace {

std::string folded(const std::string &text) { return asciiLower(text); }

bool endsWith(const std::string &text, const char *suffix)
{
    const std::size_t n = std::char_traits<char>::length(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void sortByName(std::vector<CCatalogueEntry> &entries)
{
    // Equal folded names fall back to the path, so one file name in two folders gets a fixed
    // order.
    std::sort(entries.begin(), entries.end(), [](const CCatalogueEntry &a, const CCatalogueEntry &b) {
        return a.folded != b.folded ? a.folded < b.folded : a.path < b.path;
    });
}

} // namespace

void CDataCatalogue::build(const std::vector<CServedFile> &files)
{
    missions.clear();
    models.clear();
    textures.clear();
    animations.clear();
    for (const CServedFile &file : files) {
        const std::string path = shownPath(file.path);
        const std::string lower = folded(path);
        CCatalogueEntry entry;
        entry.path = path;
        entry.size = file.size;
        entry.source = file.source;
        const std::size_t slash = path.find_last_of('/');
        entry.name = slash == std::string::npos ? path : path.substr(slash + 1);
        // The slash count keeps out "missions/scene2.bin", whose 19 characters would make the
        // length below wrap, and anything deeper than one folder.
        if (lower.compare(0, 9, "missions/") == 0 && endsWith(lower, "/scene2.bin") &&
            std::count(lower.begin(), lower.end(), '/') == 2) {
            // 9 is the length of "missions/" and 11 that of "/scene2.bin":
            // "missions/Tutorial/scene2.bin" has 28 characters, which leaves 8 for "Tutorial".
            entry.name = path.substr(9, path.size() - 9 - 11);
            entry.folded = folded(entry.name);
            missions.push_back(std::move(entry));
        } else if (endsWith(lower, ".4ds")) {
            entry.folded = folded(entry.name);
            models.push_back(std::move(entry));
        } else if (endsWith(lower, ".5ds")) {
            entry.folded = folded(entry.name);
            animations.push_back(std::move(entry));
        } else if (endsWith(lower, ".bmp")) {
            entry.folded = folded(entry.name);
            textures.push_back(std::move(entry));
        }
    }
    sortByName(missions);
    sortByName(models);
    sortByName(textures);
    sortByName(animations);
}

std::vector<int> CDataCatalogue::filter(const std::vector<CCatalogueEntry> &entries, const std::string &text)
{
    std::vector<int> out;
    out.reserve(entries.size());
    const std::string needle = folded(text);
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (needle.empty() || entries[i].folded.find(needle) != std::string::npos)
            out.push_back(static_cast<int>(i));
    return out;
}

#pragma once

#include "engine/CFilesystem.h"

#include <cstdint>
#include <string>
#include <vector>

// One file of the data folder as the data browser lists it.
struct CCatalogueEntry {
    std::string path;   // under the data folder, with "/"
    std::string name;   // what the list shows: a mission's folder, a file's name
    std::string folded; // the name in lower case, for the filter
    std::uint64_t size = 0;
    std::string source; // "loose", or the name of the archive it comes from
};

// What a data folder serves, sorted for browsing: its missions (every
// "missions/<name>/scene2.bin"), its models (every .4ds), its textures (every .bmp) and
// its animations (every .5ds),
// loose and archived alike, each list by name without regard to case.
struct CDataCatalogue {
    std::vector<CCatalogueEntry> missions, models, textures, animations;

    void build(const std::vector<CServedFile> &files);
    // The entries whose name holds the text (ignoring case), by their place in the list;
    // all of them for an empty text.
    static std::vector<int> filter(const std::vector<CCatalogueEntry> &entries, const std::string &text);
};

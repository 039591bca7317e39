/*
 * Refuses names that would lead out of their folder, and builds a texture's path only from a name
 * that passed.
 */
#include "engine/GameNames.h"

#include "engine/TextHelpers.h"

bool isConfinedGameName(const std::string &name)
{
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
        return false;
    // Whole components are compared, so "a..b" is accepted.
    for (const std::string &part : pathParts(name))
        if (part == "..")
            return false;
    return true;
}

std::string mapsPathOf(const std::string &gameFolder, const std::string &name)
{
    if (!isConfinedGameName(name))
        return std::string();
    return dataSubfolder(gameFolder, "maps") + name;
}

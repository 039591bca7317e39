#pragma once

#include <cstdint>
#include <filesystem>

// A game data folder as large as the game's largest city mission, written the same
// way for the same seed: missions/city/ with its scene.4ds, scene2.bin and cache.bin,
// the models it places in models/ and their textures in maps/. For measuring the
// viewer at scale; nothing of it is meant to look like a real city.
// A street runs through the middle of the city along z, so a camera moving along
// the scene's centre line at eye height looks down it.
bool writeCity(const std::filesystem::path &root, std::uint32_t seed);

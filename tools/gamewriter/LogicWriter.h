#pragma once

#include "tools/gamewriter/SceneWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What gives a mission's frames their roles, as scene2.bin stores it: actor records
// (a frame name, a kind and the kind's data), global scripts, sound emitters and dummy
// boxes; beside it effects.bin and the text database.
namespace gamewriter {
namespace logic {

// A serialised program: format byte 1, the first string, the text, each after its u32
// length. `junk` follows a NUL inside the text, as editors left it in real files.
std::vector<std::uint8_t> program(const std::string &firstString, const std::string &text,
                                  const std::string &junk = std::string());

struct Human {
    std::uint32_t humanType = 1, voice = 3;
    float strength = 1, energy = 200, limbs = 40, reactions = 1, speed = 1, aggressivity = 1,
          intelligence = 1, shooting = 1, sight = 1, hearing = 1, driving = 1, mass = 80, morale = 1;
};
std::vector<std::uint8_t> player(const Human &human);
std::vector<std::uint8_t> enemy(const Human &human, const std::string &script, const std::string &junk = {});
std::vector<std::uint8_t> script(std::uint32_t inRangeMask, const std::string &script,
                                 const std::string &junk = {});

struct Door {
    bool locked = false, startsOpen = false, eitherSide = true;
    float maxAngle = 1.5707964f, openSpeed = 0.004f, closeSpeed = 0.004f;
    std::string openSound = "d_woodop.wav", closeSound = "d_woodcl.wav", lockedSound = "d_woodlo.wav";
};
std::vector<std::uint8_t> door(const Door &door);
// A parked car's saved state: the envelope around `packed` opaque bytes.
std::vector<std::uint8_t> car(std::size_t packed);
std::vector<std::uint8_t>
pedestrians(const std::vector<std::pair<std::string, std::uint32_t>> &modelsAndWeights,
            float areaRadius = 100, std::uint32_t maxAlive = 10);
std::vector<std::uint8_t> traffic(const std::vector<std::pair<std::string, float>> &vehicles,
                                  std::uint32_t maxCars = 8);
std::vector<std::uint8_t> physical(float mass, std::int32_t soundClass = 1, std::int32_t hitMaterial = 14);
std::vector<std::uint8_t> railway(std::uint32_t wagons, float maxSpeed);
std::vector<std::uint8_t> pumper(std::uint32_t station);
std::vector<std::uint8_t> dog();

struct Actor {
    std::string frame;
    std::uint32_t kind = 0;
    std::vector<std::uint8_t> data;
};
// 0xAE20 with one 0xAE21 per actor.
scene::Chunk actors(const std::vector<Actor> &actors);

struct GlobalScript {
    std::string name, text;
};
scene::Chunk globalScripts(const std::vector<GlobalScript> &scripts);

struct Sound {
    std::string file = "ambient.wav";
    std::uint32_t type = 1;
    float volume = 1.0f;
    bool loop = true;
    std::array<float, 4> radii{1, 5, 10, 20};
    std::vector<std::string> sectors{"Primary sector"};
};
// The sound block of a frame record (add it to the object's `extra`).
scene::Chunk sound(const Sound &sound);
// A dummy frame's box (min then max), for the object's `extra`.
scene::Chunk dummyBox(const std::array<float, 6> &box);

// The root chunks real files carry: version 5.10 with a banner, field of view, clip planes.
std::vector<scene::Chunk> rootSettings(float fieldOfView = 1.2217305f, float clipNear = 1,
                                       float clipFar = 1000);

struct Effect {
    std::array<float, 3> position{0, 0, 0};
    std::uint32_t type = 0;
};
// effects.bin; `rootClaims` replaces the root's size (real files claim too little).
std::vector<std::uint8_t> effects(const std::vector<Effect> &effects, std::int64_t rootClaims = -1);

// textdb_XX.def from texts in the file's own 8-bit code page; a last entry 99999999
// "EndOfFile!" is added as the game's files end.
std::vector<std::uint8_t> textDatabase(const std::vector<std::pair<std::uint32_t, std::string>> &texts);

} // namespace logic
} // namespace gamewriter

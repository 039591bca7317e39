// A BMP texture registered and loaded by the texture system.

#include "tests/fuzz/EngineOnce.h"
#include "tests/fuzz/FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static unsigned long count = 0;
    const std::string probe = writeInput("unused", nullptr, 0);
    CHeadlessEngine &engine = engineOnce(probe.substr(0, probe.rfind('/')));
    const std::string path = writeInput("map" + std::to_string(count++) + ".bmp", data, size);
    engine.maps.addMap(path, "fuzz", OPEN_READ);
    engine.loadAllTextures();
    std::remove(path.c_str());
    // Keep the registry small: drop what was loaded beyond the built-in textures.
    while (engine.maps.maps.size() > CMaps::DUMMY_COUNT) {
        GLuint texture = engine.maps.maps.back().texture;
        if (texture != engine.maps.maps[0].texture && texture != engine.maps.maps[1].texture)
            glDeleteTextures(1, &texture);
        engine.maps.maps.pop_back();
    }
    engine.maps.loadingPosition = engine.maps.maps.size();
    return 0;
}

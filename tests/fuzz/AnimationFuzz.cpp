// The 5DS reader, then what playing does with what it read: bytes in, an animation
// or one ERROR line out, then every track sampled across the animation and a pose made
// for a model of every track's frame.

#include "OneLineRefusal.h"
#include "models/C4dsModel.h"
#include "models/C5dsAnimation.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    C5dsAnimation animation;
    std::vector<std::string> messages;
    const bool read = animation.read(data, size, "fuzz.5ds", messages);
    if (!refusedInOneLine(read, messages))
        __builtin_trap(); // a refusal is exactly one line, the last, and only a refusal has one
    if (!read)
        return 0;
    C4dsModel model;
    model.result = MODEL_OK;
    for (std::size_t i = 0; i < animation.tracks.size() && i < 64; ++i) {
        C4dsMesh mesh;
        mesh.type = MESH_TYPE_DUMMY;
        mesh.name = animation.tracks[i].name;
        mesh.parent = static_cast<std::uint16_t>(i);
        model.meshes.push_back(mesh);
    }
    model.meshCount = static_cast<std::uint16_t>(model.meshes.size());
    const CAnimationBinding binding = bindAnimation(animation, model);
    C4dsModelInstance instance;
    model.setUpInstance(&instance);
    for (int step = 0; step <= 8; ++step)
        applyPose(model, poseAt(animation, binding, model, animation.endFrame * step / 8.0f), instance);
    return 0;
}

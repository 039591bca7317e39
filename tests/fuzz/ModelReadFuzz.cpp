// The 4DS reader alone, as the worker threads run it while a mission loads: bytes in,
// a model and its messages out, then an instance set up as every owner does (links,
// matrices, bounds). No file, no system, no GL: the fast companion of the model
// harness, which draws every input.

#include "models/C4dsModel.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    C4dsModel model;
    model.path = "C:\\Mafia\\models\\fuzz.4ds";
    std::vector<std::string> messages;
    std::uint64_t consumed = 0;
    model.read(data, size, model.path, messages, consumed);
    if (consumed > size)
        __builtin_trap(); // the reader claims bytes the input does not have
    if (model.result == MODEL_OK) {
        C4dsModelInstance instance;
        model.setUpInstance(&instance);
    }
    return 0;
}

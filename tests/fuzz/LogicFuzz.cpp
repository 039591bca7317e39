// The mission-logic readers on the input's bytes: the actors, scripts and sounds of a
// scene2.bin, an effects.bin and a text database. Each reads or refuses with one ERROR
// line; every record read is within the input.

#include "formats/MissionLogic.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::vector<std::string> messages;
    CMissionLogic logic;
    if (logic.read(data, size, "fuzz", messages)) {
        for (const CActorRecord &a : logic.actors) {
            if (a.data.size() > size || a.script.size() > size)
                __builtin_trap(); // nothing larger than the file it came from
            for (const CTextReference &ref : textReferences(a.script))
                if (ref.offset + ref.length > a.script.size())
                    __builtin_trap();
        }
        for (const CLogicFrame &f : logic.frames)
            if (f.sound >= static_cast<int>(logic.sounds.size()))
                __builtin_trap();
    }
    messages.clear();
    CEffects effects;
    if (!effects.read(data, size, "fuzz", messages) &&
        (messages.size() != 1 || messages[0].rfind("ERROR", 0) != 0))
        __builtin_trap(); // a refusal is one ERROR line
    if (effects.placements.size() > size / 74)
        __builtin_trap();
    messages.clear();
    CTextDatabase texts;
    if (texts.read(data, size, "fuzz", "windows-1252", messages) && texts.entries.size() > size / 8)
        __builtin_trap();
    return 0;
}

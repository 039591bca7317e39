// settings.ini: loaded, every renderer setting read (defaults written back), saved,
// and loaded again; the round trip keeps every key.

#include "engine/CFilesystem.h"
#include "engine/CIni.h"
#include "engine/CLogger.h"
#include "render/CRenderer.h"
#include "tests/fuzz/FuzzFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    CLogger *log = nullptr;
    CFilesystem &filesystem = quietFilesystem(log);
    const std::string path = writeInput("settings.ini", data, size);
    CIni settings;
    settings.init(&filesystem, log);
    settings.load(path, OPEN_READ_SETTINGS);
    CRenderer renderer;
    renderer.systems.settings = &settings;
    renderer.systems.log = log;
    renderer.loadSettings();
    const std::string saved = path + ".saved";
    settings.save(saved, OPEN_WRITE);
    CIni again;
    again.init(&filesystem, log);
    again.load(saved, OPEN_READ_SETTINGS);
    for (const CIniSection &section : settings.sections)
        for (const CIniEntry &entry : section.entries)
            if (entry.kind != 1) {
                int missing = 0;
                again.getValue(section.name, entry.key, &missing);
                if (missing)
                    std::abort(); // a key lost in the round trip
            }
    return 0;
}

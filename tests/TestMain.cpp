#include <QApplication>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstring>

namespace {

// llvmpipe compiles its drawing code at run time into anonymous executable memory
// and keeps pointers to a few blocks it callocs there. The leak check scans only
// what it knows (globals, stacks, the heap), so it would report those blocks. Hand it
// the anonymous executable mappings as places that hold pointers; only blocks that
// such code points to become reachable, and any other leak is still reported.
void registerJitMemory()
{
    FILE *maps = std::fopen("/proc/self/maps", "r");
    if (!maps)
        return;
    char line[512];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0, end = 0;
        char permissions[5] = {};
        int pathStart = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, permissions, &pathStart) < 3)
            continue;
        const bool anonymous = pathStart == 0 || line[pathStart] == '\0' || line[pathStart] == '\n';
        if (anonymous && permissions[0] == 'r' && permissions[2] == 'x')
            __lsan_register_root_region(reinterpret_cast<void *>(start), end - start);
    }
    std::fclose(maps);
}

} // namespace
#endif

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
#if defined(__SANITIZE_ADDRESS__)
    registerJitMemory();
#endif
    return result;
}

// Stands in for a library the command-line tool must not load when it draws nothing:
// loading it ends the program at once with status 99.
#include <unistd.h>

namespace {
__attribute__((constructor)) void refuse()
{
    static const char message[] = "a library that must not be loaded was loaded\n";
    (void)!::write(2, message, sizeof message - 1);
    ::_exit(99);
}
} // namespace

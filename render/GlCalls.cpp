#define QUARLOW_GL_CALLS_TABLE
#include "render/GlCalls.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// Until it is fetched, an entry point is this: it fetches the whole table, then makes the
// call through what was found, or does nothing and answers zero when nothing was.
template <typename R, typename... A> struct Fetching {
    template <R (**Slot)(A...)> static R call(A... arguments)
    {
        if (!platform::loadGlCalls() || *Slot == &call<Slot>)
            return R();
        return (*Slot)(arguments...);
    }
};
template <typename F> struct FetchingOf;
template <typename R, typename... A> struct FetchingOf<R (*)(A...)> {
    using type = Fetching<R, A...>;
};

} // namespace

#define QUARLOW_GL_DEFINE_CALL(name)                                                                         \
    decltype(&::name) quarlow_##name = &FetchingOf<decltype(&::name)>::type::template call<&quarlow_##name>;
QUARLOW_GL_CALLS(QUARLOW_GL_DEFINE_CALL)
QUARLOW_GLU_CALLS(QUARLOW_GL_DEFINE_CALL)
#undef QUARLOW_GL_DEFINE_CALL

namespace platform {

const std::vector<const char *> *loadGlCalls()
{
    static std::mutex guard;
    static std::vector<const char *> missing;
    static bool fetched = false;
    const std::lock_guard<std::mutex> lock(guard);
    if (fetched)
        return &missing;
    // A context can only be current where the driver was loaded (by the window system's
    // library, or by the platform layer making one): until then the calls do nothing,
    // and no program that draws nothing loads a GL library for them.
    void *gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (!gl)
        return nullptr;
    void *glu = dlopen("libGLU.so.1", RTLD_NOW | RTLD_GLOBAL);
    using Lookup = void *(*)(const unsigned char *);
    const Lookup byName = reinterpret_cast<Lookup>(dlsym(gl, "glXGetProcAddressARB"));
    auto find = [&](void *library, const char *name) -> void * {
        void *found = library ? dlsym(library, name) : nullptr;
        if (!found && byName && library == gl)
            found = byName(reinterpret_cast<const unsigned char *>(name));
        return found;
    };
#define QUARLOW_GL_FETCH(library, name)                                                                      \
    if (void *found = find(library, #name))                                                                  \
        quarlow_##name = reinterpret_cast<decltype(&::name)>(found);                                         \
    else                                                                                                     \
        missing.push_back(#name);
#define QUARLOW_GL_FETCH_GL(name) QUARLOW_GL_FETCH(gl, name)
#define QUARLOW_GL_FETCH_GLU(name) QUARLOW_GL_FETCH(glu, name)
    QUARLOW_GL_CALLS(QUARLOW_GL_FETCH_GL)
    QUARLOW_GLU_CALLS(QUARLOW_GL_FETCH_GLU)
#undef QUARLOW_GL_FETCH_GLU
#undef QUARLOW_GL_FETCH_GL
#undef QUARLOW_GL_FETCH
    fetched = true;
    return &missing;
}

} // namespace platform

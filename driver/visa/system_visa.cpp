/*
 * Loads a VISA shared library at run time and fills a table of function pointers from it.
 * systemVisa keeps the result of findLibrary in a function-local static, so the search runs once.
 * findLibrary reads the environment variable, then tries either the name it gives or each built-in
 * name in order. load resolves each symbol into the one static table that every attempt shares.
 */
#include "system_visa.h"

#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <mutex>

namespace tivarel::visa {

namespace {

constexpr const char* kLibraryNames[] = {
    "libvisa.so.0", "libvisa.so", "librsvisa.so", "libktvisa32.so", "libiovisa.so",
};

template <typename F>
bool resolve(void* library, const char* name, F& function)
{
    // Casts the dlsym result to the pointer type F and returns true only when the symbol was
    // found, so the && chain in load stops at the first missing required symbol.
    function = reinterpret_cast<F>(::dlsym(library, name));
    return function != nullptr;
}

bool load(void* library, SystemVisa& v)
{
    // Used where present; without them service requests are polled.
    resolve(library, "viEnableEvent", v.enableEvent);
    resolve(library, "viDisableEvent", v.disableEvent);
    resolve(library, "viDiscardEvents", v.discardEvents);
    resolve(library, "viWaitOnEvent", v.waitOnEvent);
    // The four optional symbols are resolved first and their results ignored; a missing required
    // symbol fails the library.
    return resolve(library, "viOpenDefaultRM", v.openDefaultRM) && resolve(library, "viOpen", v.open) &&
           resolve(library, "viClose", v.close) && resolve(library, "viSetAttribute", v.setAttribute) &&
           resolve(library, "viGetAttribute", v.getAttribute) && resolve(library, "viStatusDesc", v.statusDesc) &&
           resolve(library, "viSetBuf", v.setBuf) && resolve(library, "viFlush", v.flush) &&
           resolve(library, "viWrite", v.write) && resolve(library, "viRead", v.read) &&
           resolve(library, "viReadSTB", v.readSTB) && resolve(library, "viClear", v.clear) &&
           resolve(library, "viVPrintf", v.vPrintf) && resolve(library, "viVScanf", v.vScanf) &&
           resolve(library, "viVQueryf", v.vQueryf);
}

const SystemVisa* findLibrary()
{
    static SystemVisa functions{};
    const char* chosen = std::getenv("TIVAREL_VISA_LIBRARY");
    if (chosen && std::strcmp(chosen, "builtin") == 0)
        return nullptr;
    auto tryName = [](const char* name) -> const SystemVisa* {
        void* library = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return nullptr;
        if (load(library, functions))
            return &functions;
        ::dlclose(library);
        return nullptr;
    };
    // A non-empty name is tried alone, with no fall-back to the usual names; an empty value acts
    // as unset.
    if (chosen && *chosen)
        return tryName(chosen);
    for (const char* name : kLibraryNames)
        if (const SystemVisa* v = tryName(name))
            return v;
    return nullptr;
}

}  // namespace

const SystemVisa* systemVisa()
{
    // Initialized once, in a thread-safe way since C++11, so later calls reuse the first result,
    // nullptr included.
    static const SystemVisa* loaded = findLibrary();
    return loaded;
}

}  // namespace tivarel::visa

// The program's own resource table as a module instance, made once.
#pragma once

#include <cstdint>
#include <utility>

#include "app/platform/windows.h"
#include "app/resources/resource.h"

inline HINSTANCE ProgramModule() {
    static HINSTANCE module = CreateModuleInstance(g_programResources, g_programResourceCount);
    return module;
}

// A resource's bytes through FindResourceW / LoadResource / SizeofResource;
// {nullptr, 0} when it is missing.
inline std::pair<const uint8_t*, size_t> ResourceBytes(LPCWSTR name, LPCWSTR type) {
    HRSRC found = FindResourceW(ProgramModule(), name, type);
    if (!found) return {nullptr, 0};
    const void* data = LockResource(LoadResource(ProgramModule(), found));
    return {static_cast<const uint8_t*>(data), SizeofResource(ProgramModule(), found)};
}

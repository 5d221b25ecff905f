// Module instances made from a program's resource table, and the resource calls.
#include <QtGlobal>

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "app/platform/internal.h"

// Keeps a copy of each resource table behind a module handle and answers lookups by scanning it.
// CreateModuleInstance has to come first, since FindEntry takes a null handle as the first
// instance made and rejects handles that are not in the kept list. FindResourceW, LoadStringW and
// HiResAware all search through FindEntry. The HRSRC handed out is the address of an entry in the
// copied table; LoadResource and SizeofResource cast it back without a search and so ignore the
// instance.
struct HINSTANCE__ {
    std::vector<ResourceEntry> entries;
};

namespace {

// Instances live as long as the process: the device never unloads a
// program's own module while it runs.
std::vector<std::unique_ptr<HINSTANCE__>>& Instances() {
    static std::vector<std::unique_ptr<HINSTANCE__>> instances;
    return instances;
}
HINSTANCE processModule = nullptr;

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; }

// Integer ids match by value, and an id never equals a string. Strings are compared unit by unit
// up to the zero; only ASCII letters are folded, so other letters must agree exactly.
bool SameName(LPCWSTR a, LPCWSTR b) {
    if (IS_INTRESOURCE(a) || IS_INTRESOURCE(b)) return a == b;
    for (;; ++a, ++b) {
        if (Upper(*a) != Upper(*b)) return false;
        if (*a == 0) return true;
    }
}

bool KnownInstance(HINSTANCE instance) {
    for (auto& i : Instances())
        if (i.get() == instance) return true;
    return false;
}

}  // namespace

HINSTANCE CreateModuleInstance(const ResourceEntry* entries, size_t count) {
    if (!entries && count) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto instance = std::make_unique<HINSTANCE__>();
    // Only the entry records are copied; names and data still point into the caller's memory.
    // Nothing here changes the vector afterwards, which keeps entry addresses valid as handles.
    instance->entries.assign(entries, entries + count);
    HINSTANCE handle = instance.get();
    Instances().push_back(std::move(instance));
    if (!processModule) processModule = handle;
    return handle;
}

namespace platform {

HINSTANCE ProcessModule() { return processModule; }

const ResourceEntry* FindEntry(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    if (!instance) instance = processModule;
    if (!instance || !KnownInstance(instance) || !name || !type) {
        SetLastError(instance && !KnownInstance(instance) ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool typeSeen = false;
    for (const ResourceEntry& e : instance->entries) {
        if (!SameName(e.type, type)) continue;
        typeSeen = true;
        if (SameName(e.name, name)) return &e;
    }
    SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

size_t ResourceSizeAt(const void* data) {
    for (auto& instance : Instances())
        for (const ResourceEntry& e : instance->entries)
            if (e.data == data) return e.size;
    return 0;
}

bool HiResAware() {
    const ResourceEntry* e = FindEntry(processModule, u"HI_RES_AWARE", u"CEUX");
    if (!e || e->size < 2) return false;
    const uint8_t* p = static_cast<const uint8_t*>(e->data);
    // The low byte comes first: 01 00 gives 1 and passes, 00 01 gives 256 and does not.
    return (p[0] | (p[1] << 8)) == 1;
}

}  // namespace platform

HRSRC FindResourceW(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntry*>(platform::FindEntry(instance, name, type)));
}

HGLOBAL LoadResource(HINSTANCE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<void*>(reinterpret_cast<const ResourceEntry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HINSTANCE, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const ResourceEntry*>(resource)->size;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int max) {
    if (!buffer || max < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Strings sit in blocks of sixteen, numbered from 1: id 35 gives block (35 >> 4) + 1 = 3 and
    // slot 35 & 15 = 3, reached by stepping over the three length-prefixed strings before it.
    const ResourceEntry* block = platform::FindEntry(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING);
    if (!block) {
        if (max > 0) buffer[0] = 0;
        return 0;
    }
    platform::ByteReader r{static_cast<const uint8_t*>(block->data), block->size};
    for (UINT index = 0; index < 16; ++index) {
        uint16_t length = r.Word();
        if (!r.Has(size_t(length) * 2)) break;
        const uint8_t* start = r.data + r.pos;
        if (index == (id & 15)) {
            // An empty slot counts as no string and ends in the not-found error below.
            if (length == 0) break;
            if (max == 0) {
                // The device hands out the string in place; it is not
                // zero-terminated, hence the length.
                *reinterpret_cast<LPCWSTR*>(buffer) = reinterpret_cast<LPCWSTR>(start);
                return length;
            }
            // With max 5 a string of 10 units is cut to 4 plus the zero; with max 1 only the zero
            // is written.
            int n = std::min<int>(length, max - 1);
            std::memcpy(buffer, start, size_t(n) * 2);
            buffer[n] = 0;
            return n;
        }
        r.pos += size_t(length) * 2;
    }
    if (max > 0) buffer[0] = 0;
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return 0;
}

// A program for the process-entry test: prints the command line it was
// given (UTF-8) and whether its instance holds its resources.
#include <cstdio>

#include "app/platform/windows.h"

namespace {
const WORD marker = 1;
}

const ResourceEntry g_programResources[] = {{u"CEUX", u"HI_RES_AWARE", &marker, sizeof marker}};
const size_t g_programResourceCount = 1;

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    char text[1024];
    int n = WideCharToMultiByte(CP_UTF8, 0, commandLine, -1, text, sizeof text, nullptr, nullptr);
    std::printf("[%s] %s\n", n > 0 ? text : "?", FindResourceW(instance, u"HI_RES_AWARE", u"CEUX") ? "own" : "none");
    return 7;
}

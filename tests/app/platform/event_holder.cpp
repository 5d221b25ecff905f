// A second process for the named-event test: creates the event named by its
// argument, says whether the name was new, then waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/platform/windows.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::u16string name;
    for (const char* p = argv[1]; *p; ++p) name.push_back(char16_t(static_cast<unsigned char>(*p)));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, name.c_str());
    bool exists = GetLastError() == ERROR_ALREADY_EXISTS;
    std::printf("%s\n", !event ? "failed" : exists ? "exists" : "created");
    std::fflush(stdout);
    for (;;) pause();
}

#include "app/program_entry.h"

#include <string>

#include "app/about_window.h"
#include "app/default_text.h"
#include "app/main_window.h"
#include "app/shell_state.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPWSTR commandLine, int) {
    ProgramInstance = instance;
    CurrentText.clear();
    CurrentLevel = ErrorCorrectionLevel::L;

    // Another instance holds the name: leave at once, telling it nothing.
    SetLastError(ERROR_SUCCESS);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, kInstanceEventName);
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        if (event) CloseHandle(event);
        return 0;
    }

    // The whole command line is the path, as it comes; with one, the start
    // never counts as a first start.
    std::u16string path;
    bool firstStart = false;
    if (commandLine && *commandLine) {
        path = commandLine;
    } else {
        DefaultTextPath defaultText = PrepareDefaultTextPath();
        path = defaultText.file;
        firstStart = defaultText.folderCreated;
    }
    if (!path.empty()) LoadTextFile(path, kStartupLineCapacity);

    if (firstStart) RunAboutWindow(nullptr);
    RunMainWindow(true);

    if (event) CloseHandle(event);
    return 0;
}

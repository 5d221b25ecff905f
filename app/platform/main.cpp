// The process entry: the device hands a program one wide command line.
#include <QApplication>
#include <QString>
#include <QStringList>

#include "app/platform/internal.h"

int main(int argc, char** argv) {
    // The command line belongs to the program: it is taken before Qt could
    // claim options such as -style from it, and Qt sees none.
    QStringList arguments;
    // Each as the device names it, so that any host file can be given.
    for (int i = 1; i < argc; ++i) arguments << platform::DeviceName(QByteArray(argv[i]));
    std::u16string commandLine = arguments.join(QChar(u' ')).toStdU16String();
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 ? argv[0] : const_cast<char*>("kvadriks"), nullptr};
    QApplication application(qtArgc, qtArgv);
    HINSTANCE instance = CreateModuleInstance(g_programResources, g_programResourceCount);
    return WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
}

// The process entry: the device hands a program one wide command line.
#include <QApplication>
#include <QString>
#include <QStringList>

#include "platform/windows.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromUtf8(argv[i]);
    std::u16string commandLine = arguments.join(QChar(u' ')).toStdU16String();
    HINSTANCE instance = CreateModuleInstance(g_programResources, g_programResourceCount);
    return WinMain(instance, nullptr, commandLine.data(), SW_SHOW);
}

// Message boxes: modal over the phone, with the caption, text, icon and
// buttons the program asks for.
#include <QMessageBox>
#include <QPushButton>

#include "app/platform/hooks.h"
#include "app/platform/internal.h"

using namespace platform;

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (owner && !Live(owner)) return 0;
    int answer = IDOK;
    if (hooks.messageBox && hooks.messageBox(owner, text, caption, type, &answer)) return answer;
    EnsureApplication();
    QMessageBox box(Desktop()->window());
    box.setWindowTitle(ToQString(caption ? caption : u"Error"));
    box.setText(ToQString(text));
    switch (type & 0xF0) {
        case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
        case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
        case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
        case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
        default: break;
    }
    struct Choice {
        QMessageBox::StandardButton button;
        int id;
    };
    std::vector<Choice> choices;
    switch (type & 0x0F) {
        case MB_OKCANCEL: choices = {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}}; break;
        default: choices = {{QMessageBox::Ok, IDOK}}; break;
    }
    for (const Choice& c : choices) box.addButton(c.button);
    box.setDefaultButton(choices.front().button);
    // Closing the box answers like its last button (Cancel or OK).
    box.setEscapeButton(choices.back().button);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (const Choice& c : choices)
        if (clicked == box.button(c.button)) return c.id;
    return choices.back().id;
}

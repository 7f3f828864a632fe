// The standard message boxes, with English labels whatever the locale.
#include "gui/dialogs.h"

#include "gui/application.h"
#include "gui/messagebox_p.h"

namespace {

// Turns a message and its type into a titled box run by RunMessageBox, over the window BoxOwner
// gives at that moment. Application must be set before either function is called, as both go
// through it.
struct BoxKind {
    const char* title;
    QMessageBox::Icon icon;
};

BoxKind KindOf(TMsgDlgType type)
{
    switch (type) {
    case mtWarning: return {"Warning", QMessageBox::Warning};
    case mtError: return {"Error", QMessageBox::Critical};
    case mtInformation: return {"Information", QMessageBox::Information};
    case mtConfirmation: return {"Confirm", QMessageBox::Question};
    // Leaves the switch for the return below, which also takes a value outside the enum.
    case mtCustom: break;
    }
    return {"", QMessageBox::NoIcon};
}

}  // namespace

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/)
{
    const BoxKind kind = KindOf(DlgType);
    return RunMessageBox(kind.title, kind.icon, Msg, Buttons, Application->BoxOwner());
}

void ShowMessage(const std::string& Msg)
{
    RunMessageBox(Application->Title, QMessageBox::NoIcon, Msg, mbOK, Application->BoxOwner());
}

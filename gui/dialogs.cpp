// Message boxes on QMessageBox, with English labels whatever the locale.
#include "gui/dialogs.h"

#include "gui/forms.h"

#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace {

struct ButtonKind {
    TMsgDlgBtn flag;
    const char* label;
    QMessageBox::ButtonRole role;
    TModalResult result;
};

constexpr ButtonKind ButtonKinds[] = {
    {mbYes, "&Yes", QMessageBox::YesRole, mrYes},
    {mbNo, "&No", QMessageBox::NoRole, mrNo},
    {mbOK, "OK", QMessageBox::AcceptRole, mrOk},
    {mbCancel, "Cancel", QMessageBox::RejectRole, mrCancel},
};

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
    case mtCustom: break;
    }
    return {"", QMessageBox::NoIcon};
}

int RunBox(const std::string& title, QMessageBox::Icon icon, const std::string& text, TMsgDlgButtons buttons)
{
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text));
    box.setTextFormat(Qt::PlainText);
    std::vector<std::pair<QPushButton*, TModalResult>> made;
    QPushButton* escape = nullptr;
    for (const ButtonKind& kind : ButtonKinds) {
        if (!(buttons & kind.flag))
            continue;
        QPushButton* button = box.addButton(QString::fromUtf8(kind.label), kind.role);
        made.emplace_back(button, kind.result);
        if (made.size() == 1)
            box.setDefaultButton(button);
        if (kind.flag == mbNo || kind.flag == mbCancel || !escape)
            escape = button;
    }
    box.setEscapeButton(escape);
    box.exec();
    for (const auto& [button, result] : made)
        if (box.clickedButton() == button)
            return result;
    return mrCancel;
}

}  // namespace

int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int /*HelpCtx*/)
{
    const BoxKind kind = KindOf(DlgType);
    return RunBox(kind.title, kind.icon, Msg, Buttons);
}

void ShowMessage(const std::string& Msg)
{
    RunBox(Application->Title, QMessageBox::NoIcon, Msg, mbOK);
}

void ShowError(const std::string& title, const std::string& message)
{
    RunBox(title, QMessageBox::Critical, message, mbOK);
}

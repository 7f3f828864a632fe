// The standard message boxes.
#pragma once

#include <string>

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : unsigned { mbYes = 1u << 0, mbNo = 1u << 1, mbOK = 1u << 2, mbCancel = 1u << 3 };
using TMsgDlgButtons = unsigned;

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7 };

// A modal box titled after its type, centred on the screen, with the buttons asked for;
// the first of Yes and OK is the default, No or Cancel answers Escape.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// A modal box titled with the application title, with one OK button and no icon.
void ShowMessage(const std::string& Msg);

// The box of the application's exception display.
void ShowError(const std::string& title, const std::string& message);

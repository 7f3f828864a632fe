// The standard message boxes.
#pragma once

#include "gui/dialogtypes.h"

#include <string>

// A modal message box titled after its type, centred on the screen, with the given buttons;
// the first of Yes and OK is the default, No or Cancel answers Escape.
int MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int HelpCtx);

// A modal message box titled with the application title, with one OK button and no icon.
void ShowMessage(const std::string& Msg);

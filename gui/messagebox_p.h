// The modal message box that every standard box and the exception display show.
#pragma once

#include "gui/dialogtypes.h"

#include <QMessageBox>

#include <string>

class QWidget;

// Runs a box with the buttons asked for and returns the answer; the first of Yes and OK is
// the default, No or Cancel answers Escape. The box belongs to owner, if there is one, so
// that the window manager or the compositor keeps it above that window.
int RunMessageBox(const std::string& title, QMessageBox::Icon icon, const std::string& text, TMsgDlgButtons buttons,
                  QWidget* owner);

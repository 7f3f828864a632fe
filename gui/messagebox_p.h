// The modal message box behind every standard dialog and the exception display.
#pragma once

#include "gui/dialogtypes.h"

#include <QMessageBox>

#include <string>

class QWidget;

// Runs a message box with the given buttons and returns the answer; the first of Yes and OK is
// the default, No or Cancel answers Escape. Owner, if any, is its transient parent, so
// that the window manager or the compositor keeps it above that window.
int RunMessageBox(const std::string& title, QMessageBox::Icon icon, const std::string& text, TMsgDlgButtons buttons,
                  QWidget* owner);

// Accessible interfaces of the menu bar and of the submenus it opens.
#pragma once

class QAccessibleInterface;
class TMenuBarWidget;
class TPopupMenu;

QAccessibleInterface* NewAccessibleMenuBar(TMenuBarWidget* bar);
QAccessibleInterface* NewAccessiblePopup(TPopupMenu* menu);

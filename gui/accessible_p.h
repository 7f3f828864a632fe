// What assistive technology reads of a form: its window, the menu bar's items and the client area's cells.
#pragma once

// Makes the form's widgets known to Qt's accessibility; the interfaces themselves are made
// only when assistive technology asks for them. Calling it again changes nothing.
void InstallAccessibleFactory();

// The accessible interface of a form's client area read as a table of cells.
#pragma once

class QAccessibleInterface;
class TClientWidget;

// A table over the client's cell grid, which must have cells.
QAccessibleInterface* NewAccessibleGrid(TClientWidget* client);

// A game source may include the game, the board and the class library's public headers.
#include "board/board.h"
#include "gui/forms.h"
#include "ui/Unit1.h"

// A board source may include its own header.
#include "board/board.h"

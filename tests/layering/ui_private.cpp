// A game source may not include a private header of the class library.
#include "gui/menubar_p.h"

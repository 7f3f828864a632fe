// The class library may not include the game.
#include "ui/Unit1.h"

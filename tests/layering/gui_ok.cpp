// A source of the class library may include its own headers, public and private.
#include "gui/forms.h"
#include "gui/menubar_p.h"

// A source of the class library may include its own headers, public and private, in its sub-folders too.
#include "gui/forms.h"
#include "gui/menubar_p.h"
#include "gui/accessible/accessible_p.h"

// A board source may not include the class library: board is plain C++.
#include "gui/forms.h"

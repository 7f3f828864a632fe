// Reading a form's stored resource.
#pragma once

#include "gui/formtypes.h"

#include <string>

class TForm;

// Applies the resource ":/forms/<CLASSNAME>.json" to form: names it, makes the components it
// describes (owned by form), binds their events and the form's to the methods the class
// publishes, and sets the form's properties. Throws Exception naming what is wrong with it.
void ApplyFormResource(TForm& form, const std::string& className, const TMethodTable& methods);

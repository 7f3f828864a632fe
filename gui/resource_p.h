// Reading a form's stored resource.
#pragma once

#include "gui/forms.h"

#include <string>

// Applies the resource ":/forms/<CLASSNAME>.json" to the form: its properties, its
// components and the bindings of its events to the methods the class publishes.
void LoadFormResource(TForm& form, const std::string& className, const TMethodTable& methods);

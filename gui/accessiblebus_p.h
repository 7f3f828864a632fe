// What clients on the accessibility bus may ask of the program.
#pragma once

// Puts a gate before Qt's AT-SPI adaptor as soon as Qt opens the accessibility bus, so that no
// call, whatever its arguments, reaches the adaptor where it would read past them. Calling it
// again changes nothing.
void GuardAccessibilityBus();

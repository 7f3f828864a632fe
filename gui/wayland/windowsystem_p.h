// Which of Qt's window systems the program asks for, before the application object is made.
#pragma once

// Where the program would be a native Wayland client of a compositor that leaves its title bar
// to the client (mutter offers no server-side decorations) and an X server of the session's
// (XWayland) is there, asks Qt for X11 first: there the compositor draws its own title bar,
// offers only the actions a fixed-size window allows and places the window and its boxes as the
// program asks, while Qt's own Wayland title bar is another look and misbehaves. Compositors
// that draw the bar themselves (KWin, sway) keep the program on Wayland. A platform the user
// chose (QT_QPA_PLATFORM) stands.
void ChooseWindowSystem();

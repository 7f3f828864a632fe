// What assistive technology reads of a form: its window, the menu bar's items and the client area's cells.
#pragma once

// Makes the form's widgets known to Qt's accessibility; the interfaces themselves are made
// only when assistive technology asks for them. Calling it again changes nothing.
void InstallAccessibleFactory();

class QObject;
class QString;

// Whether this build can send assistive technology an announcement: Qt's are from 6.8 on.
bool CanAnnounce();
// Sends text as an announcement from source, an object with an accessible interface, while
// assistive technology listens; without announcements, nothing.
void AnnounceText(QObject* source, const QString& text);

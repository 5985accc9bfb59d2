// The keyboard filters of the device window's edit fields and of the list editor: the
// character to insert for a typed one, or a null character when the key is refused. Control
// characters pass unchanged (they are editing keys). The fields apply them to whatever enters
// them (setCharFilter), not only to keys.
#pragma once

#include <QChar>

// Names and the licensee: a to z and ä ö ü become upper case; then only blank ! % & + - . /
// the digits, ? and the letters A to Z, Ä, Ö, Ü are accepted.
QChar UserKeyFilter(QChar key);
// Numbers: digits and blank.
QChar SerialNoKeyFilter(QChar key);

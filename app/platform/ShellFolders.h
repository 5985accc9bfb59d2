// The user's folders that the program starts its dialogs in.
#pragma once

#include <QString>

// The user's documents folder ("Personal"); empty when the system names none.
QString personalFolder();
// The folder of the running program, without a trailing separator.
QString programFolder();

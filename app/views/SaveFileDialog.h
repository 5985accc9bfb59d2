// The save dialog of the data-file window: the five data-file types, the extension of the
// chosen type forced onto the name, and our own overwrite question.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace savedialog {

// FilterIndex brought into 1 .. 5.
int clampFilterIndex(int FilterIndex);
// The dialog's type list for a clamped index: four entries, the fifth ("Klima") only for 5.
QStringList filterList(int ClampedIndex);
// The extension of a type: 2 ".GSF", 3 ".TXT", 4 ".CSV", 5 ".KDF", any other ".GDF".
QString forcedExtension(int FilterIndex);
// Path without the last extension of its file name, with the type's extension instead.
QString withForcedExtension(const QString &Path, int FilterIndex);
// The name preset in the dialog: the file name of InitialPath without its last extension.
QString presetName(const QString &InitialPath);

} // namespace savedialog

// Shows the save dialog owned by Owner, starting in the folder of InitialPath (created first
// when missing) with its file name preset, and returns the chosen path with the forced
// extension, or '' when the user cancelled. An existing file is only returned after the user
// agreed to overwrite it; otherwise the dialog opens again.
QString SaveFileDialog(const QString &InitialPath, QWidget *Owner, int FilterIndex);

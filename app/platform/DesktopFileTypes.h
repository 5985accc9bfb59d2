// File types on a freedesktop desktop: which MIME type an extension belongs to, which program
// opens it by default, and the files that make this program that default. Everything written
// lies in the user's own data and configuration folders (XDG_DATA_HOME, XDG_CONFIG_HOME).
//
// A type is made of three files: a MIME package (the extension's glob and the description), a
// desktop entry whose Exec line is the open command, and the default in mimeapps.list.
#pragma once

#include <QString>
#include <QStringList>

namespace desktop {

struct FileType
{
    QString extension; // with its dot, ".GDF"
    QString typeName; // the type's own name, also the name of its files
    QString description;
};

// The MIME type that stands for a type name: application/x-<type name in lower case>.
QString mimeTypeFor(const QString &typeName);

// The MIME type the desktop gives files with this extension (compared without regard to
// case), looked up in the user's MIME packages and then in the installed MIME databases; empty
// when none claims it.
QString mimeTypeOfExtension(const QString &extension);

// The command of the default program for the MIME type, as the Exec line of its desktop entry
// reads once unquoted (its arguments joined by blanks); empty when there is no default.
QString defaultOpenCommand(const QString &mimeType);

// Writes the MIME package, the desktop entry opening the type with `executable`, and the default
// for the type. Returns what could not be written, one line each; empty when all went well.
QStringList registerFileType(const FileType &type, const QString &executable);

// Runs update-mime-database and update-desktop-database on the user's folders where they are
// installed; their failures, one line each.
QStringList updateDatabases();

// The arguments of a desktop entry's Exec value (string escapes and quoting undone).
QStringList splitExec(const QString &exec);
// One argument as an Exec value writes it: in double quotes only when it holds a reserved
// character or is empty, every percent sign doubled.
QString quoteExecArgument(const QString &argument);

// The user's folders that the files go to.
QString dataHome();
QString configHome();

} // namespace desktop

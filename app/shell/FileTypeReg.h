// KestrovaII: registration of the data-file types with the desktop, so that opening such a
// file there hands it to the running program (or starts one).
#pragma once

#include <QString>
#include <QStringList>

#include <array>

struct TDataFileType
{
    const char *Extension;
    const char *Word; // the description's word: "Zel <Word> Data Fiile"
};
inline constexpr std::array<TDataFileType, 3> DataFileTypes
    = { { { ".GDF", "Gas" }, { ".KDF", "Klima" }, { ".MDF", "Memory" } } };

// True when the program that opens files with this extension by default is this executable
// (its path, in any letter case, occurs in the open command).
bool IsFileTypeRegistered(const QString &Ext);
// Writes type Index (0 to 2). Returns what could not be written; empty when all went well.
QStringList RegisterFileType(int Index);
// At the first activation: asks with stdZelDlg when a type is not registered to this program
// and registers all three on OK; failures are told.
void CheckFileTypeRegistration();

// The executable that registration names; the running program unless a test says otherwise.
void setRegisteredExecutable(const QString &Path);
QString registeredExecutable();

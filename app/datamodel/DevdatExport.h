// The proposed path of a data window that has no file name yet. (The text export itself is
// TDevice::ExportText, in DevdatExport.cpp.)
#pragma once

#include <QDate>
#include <QString>

// The data folder, a sub-folder by ExtDatDir (1 the serial number, 2 the month "yyyy-MM",
// else none) and a file name by ExtDatName (1 the serial number, 2 the user, 3 the day
// "yyyy-MM-dd", else none: the path then ends in "/" and names a folder). Runs of "/" become
// one, the path is cut to 250 characters and every ';' becomes '_'. No extension: the save
// dialog adds the chosen type's. The settings ExtDatDir and ExtDatName belong to the
// program's settings store, so the caller passes them, and the day they are built for.
void BuildDataPath(const QString &DataDir, const QString &User, const QString &Serial,
    QString &Path, int ExtDatDir, int ExtDatName, const QDate &Today = QDate::currentDate());

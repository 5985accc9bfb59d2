// The identity of a file from its version block: the program's own gives the settings key,
// the window caption and the version line.
#pragma once

#include <QString>

class TFileVer
{
public:
    // Reads the block of `fileName`. Never fails: anything missing leaves fields empty.
    explicit TFileVer(const QString &fileName);

    QString GetRegistryKey() const;
    QString GetMajorMinor() const;
    QString GetRelease() const;
    // "Ver: " major.minor " Rev: " release, as the splash and the about box show it.
    QString versionText() const;

    QString CompanyName;
    QString FileDescription;
    QString FileVersion;
    QString InternalName;
    QString LegalCopyright;
    QString OriginalFilename;
    QString ProductName;
    QString ProductVersion;
    QString FileName;

private:
    void ReadVersionInfo(const QString &fileName);
};

// The program's own block; created by the splash before any other window, never freed.
extern TFileVer *FileVer;

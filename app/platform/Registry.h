// Typed key/value store laid out like the Windows registry. Each root is one text file in the
// syntax of .reg files, so that numbers stay numbers and texts stay texts:
//
//   [Software\Zel\KestrovaII\Table]
//   "ChrNColor"=dword:00000000
//   "ChrName"="Courier New"
//   @="the key's default value"
//
// Key paths use backslashes between their parts and are relative to the root. Reading a value
// with the wrong type, or writing one that cannot be stored, throws ERegistryException.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QSettings;

enum class TRegRoot { CurrentUser, LocalMachine };

// The data types a value can have. Anything we do not write ourselves (binary, multi-string,
// ...) is kept in the file untouched and reported as rdBinary.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public std::runtime_error
{
public:
    explicit ERegistryException(const QString &message, bool damagedFile = false);
    QString message() const { return m_message; }
    // The root's file could not be parsed: every read of it fails the same way.
    bool damagedFile() const { return m_damagedFile; }

private:
    QString m_message;
    bool m_damagedFile = false;
};

class TRegistry
{
public:
    explicit TRegistry(TRegRoot root = TRegRoot::CurrentUser);
    ~TRegistry();
    TRegistry(const TRegistry &) = delete;
    TRegistry &operator=(const TRegistry &) = delete;

    // Changing the root closes the open key.
    void setRootKey(TRegRoot root);
    TRegRoot rootKey() const { return m_root; }

    // Opens `key` for reading and writing. A missing key is created when `canCreate` is set.
    // False when the key is missing (and not to be created), when the root's file cannot be
    // written, when the file is damaged (it is then left as it is), or for an empty path.
    bool OpenKey(const QString &key, bool canCreate);
    // Opens an existing key for reading only; false when it does not exist. A damaged file
    // throws ERegistryException, so that the user hears of it instead of losing settings.
    bool OpenKeyReadOnly(const QString &key);
    bool KeyExists(const QString &key);
    // Writes pending changes to disk. Throws ERegistryException when the file cannot be
    // written; the file on disk then keeps its previous contents.
    void CloseKey();
    bool hasCurrentKey() const { return m_settings != nullptr; }
    QString CurrentPath() const { return m_path; }

    // Value names are case-sensitive; the empty name is the key's default value ("@").
    bool ValueExists(const QString &name) const;
    TRegDataType GetDataType(const QString &name) const;
    QStringList GetValueNames() const;

    int ReadInteger(const QString &name) const;
    QString ReadString(const QString &name) const;
    bool ReadBool(const QString &name) const;
    void WriteInteger(const QString &name, int value);
    void WriteString(const QString &name, const QString &value);
    void WriteBool(const QString &name, bool value);
    bool DeleteValue(const QString &name);

    // Where the roots live. Tests point them at private folders; an empty folder restores the
    // default ($XDG_CONFIG_HOME/KestrovaII for the user, /etc/xdg/KestrovaII for the machine).
    static void setRootFolder(TRegRoot root, const QString &folder);
    static QString rootFolder(TRegRoot root);
    static QString rootFileName(TRegRoot root);

private:
    QString settingsKey(const QString &name) const;
    void requireWritable(const QString &name) const;
    bool openKey(const QString &key, bool canCreate, bool readOnly);

    TRegRoot m_root;
    std::unique_ptr<QSettings> m_settings;
    QString m_path; // the open key, in settings form (parts separated by '/')
    bool m_readOnly = true;
};

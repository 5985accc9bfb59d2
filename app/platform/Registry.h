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
//
// The machine root is one file for every user of the machine, which an ordinary user may not
// write. Each user has a layer of their own over it: a read sees the user's layer first, a write
// goes to the machine's file when that can be written and to the user's layer otherwise, so a
// user's own choice is kept either way. A machine file that cannot be read, or is damaged, is
// passed over: the user's layer alone is read and written.
#pragma once

#include <QIODevice>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <stdexcept>

class QSettings;

enum class TRegRoot { CurrentUser, LocalMachine };

// The data types a value can have. Anything we do not write ourselves (binary, multi-string,
// ...) is kept in the file untouched and reported as rdBinary.
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// A settings file that could not be used, and why ("it is a folder", "Permission denied").
struct TRegFileProblem
{
    QString FileName;
    QString Reason;
    bool isEmpty() const { return FileName.isEmpty(); }
};

class ERegistryException : public std::runtime_error
{
public:
    // `file` names the settings file the error concerns and, for a file that could not be used,
    // why.
    explicit ERegistryException(
        const QString &message, bool damagedFile = false, const TRegFileProblem &file = {});
    QString message() const { return m_message; }
    // The root's file could not be parsed: every read of it fails the same way.
    bool damagedFile() const { return m_damagedFile; }
    QString fileName() const { return m_file.FileName; }
    // The file and why it could not be used: damaged, or not written.
    TRegFileProblem problem() const { return m_file; }

private:
    QString m_message;
    bool m_damagedFile = false;
    TRegFileProblem m_file;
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
    // written (for the machine root: neither its file nor the user's layer), when the file is
    // damaged (it is then left as it is), or for an empty path. openProblem() then tells which
    // file stood in the way. A file can be written when the file itself can and its folder
    // takes the new copy that replaces it.
    bool OpenKey(const QString &key, bool canCreate);
    // Opens an existing key for reading only; false when it does not exist. A damaged file
    // throws ERegistryException, so that the user hears of it instead of losing settings (the
    // machine's file under a user's layer is passed over instead, see above).
    bool OpenKeyReadOnly(const QString &key);
    bool KeyExists(const QString &key);
    // Writes pending changes to disk. Throws ERegistryException when the file cannot be
    // written; the file on disk then keeps its previous contents.
    void CloseKey();
    bool hasCurrentKey() const { return m_settings || m_layer; }
    QString CurrentPath() const { return m_path; }
    // The file that made the last OpenKey fail, and why; empty when it failed for another
    // reason (a missing key, an empty path) or did not fail.
    TRegFileProblem openProblem() const { return m_problem; }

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
    // default: $XDG_CONFIG_HOME/KestrovaII for the user, KestrovaII in the first folder of
    // $XDG_CONFIG_DIRS (/etc/xdg when it names none) for the machine.
    static void setRootFolder(TRegRoot root, const QString &folder);
    static QString rootFolder(TRegRoot root);
    static QString rootFileName(TRegRoot root);
    // The user's layer over the machine root, in the user's folder; empty when that would be
    // the machine's file itself.
    static QString userLayerFileName();
    // The files a read of the root looks at, the one it sees first first.
    static QStringList rootFileNames(TRegRoot root);
    // Why an existing file cannot be read: not a regular file, no access, or damaged; empty
    // when it is missing or can be read.
    static QString readProblem(const QString &fileName);

    // Decides whether this process may open an existing file or folder for reading or writing
    // (a folder for writing: make files in it). The file system decides, unless a check is set:
    // root, whom permissions do not stop, can so see the files as an ordinary user would.
    // nullptr restores the file system.
    using TAccessCheck = std::function<bool(const QString &path, QIODevice::OpenMode mode)>;
    static void setAccessCheck(TAccessCheck check);

private:
    QString settingsKey(const QString &name) const;
    const QSettings *holder(const QString &key) const;
    QVariant valueOf(const QString &name) const;
    [[noreturn]] void throwWrongType(const QString &name) const;
    void requireWritable(const QString &name) const;
    void writeValue(const QString &name, const QVariant &value);
    void unshadow(const QString &key);
    bool openKey(const QString &key, bool canCreate, bool readOnly);

    TRegRoot m_root;
    // The root's own file, and for the machine root the user's layer, which reads see first.
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<QSettings> m_layer;
    QSettings *m_target = nullptr; // where writes go; null while the key is open read-only
    bool m_layerChanged = false;
    QString m_path; // the open key, in settings form (parts separated by '/')
    TRegFileProblem m_problem;
};

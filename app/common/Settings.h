// The program's settings: plain globals with built-in defaults, read by every part of the
// program, loaded once at start-up and saved group by group.
#pragma once

#include "Registry.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

// ---- Program group (key K) ----
extern uint8_t SizeMode; // 0 default, 1 minimized, 2 maximized, 3 last size
extern uint8_t FileOpenMode; // 0 graph, 1 table, 2 both
extern bool NoReg;
extern QString AliasMask;
extern QString DataDir;
extern QString OnlDir;
extern uint8_t ExtDatDir;
extern uint8_t ExtDatName;
// Window placement (written by the main window)
extern int SizeWidth;
extern int SizeHeight;
extern int PosX;
extern int PosY;

// ---- Table group (K\Table) ----
struct TTextStyle
{
    int Color; // index into Palette16
    int Attr; // 1 bold, 2 italic, 4 underline, 8 strikeout
};
inline constexpr int kTextStyleCount = 8;
using TTextStyles = std::array<TTextStyle, kTextStyleCount>;
extern TTextStyles TextStyles;
// Code of each style in the value names ("Chr" + code + "Color"/"Attr") and its shown name.
extern const std::array<const char *, kTextStyleCount> TextStyleCodes;
extern const std::array<const char *, kTextStyleCount> TextStyleNames;
extern const TTextStyles DefaultTextStyles;
extern int TabGridHeight;
extern bool VertLine;
extern bool HorzLine;
extern QString TabChrName; // stored as "ChrName"
extern int TabChrSize; // stored as "ChrSize"
extern int RowHeight;
extern bool PlaceFixed;
extern bool PlaceHead;
extern bool Date;

// ---- Graph group (K\Graph) ----
extern int BackColor;
extern bool Frame;
extern int SymSize;
extern int SymDelta;
extern int YTeil;
extern int XTeil;
extern QString GraChrName; // stored as "ChrName"
extern int GraChrSize; // stored as "ChrSize"
extern bool Grid;
extern int GridLineWidth;
extern uint8_t GridStyle; // 0 solid, 1 dash, 2 dot

// ---- Print group (K\Prn) ----
extern int GraphOrientation; // 0 portrait, 1 landscape
extern int TableOrientation;

// ---- Ports group (K\Port below the machine root) ----
extern QString Vt52ComName;
extern uint8_t Vt52ComSpeed;
extern QString Nv620ComName;
extern bool Nv620Select;
extern int Nv620ID;
extern QString Vt73ComName;
extern uint8_t Vt73ComSpeed;

// The sixteen standard colours; every colour index of the settings points into it.
extern const std::array<QColor, 16> Palette16;

// Message texts ("%s" and "%d" are replaced in order; "\r" breaks the line).
inline constexpr char SSaveChanges[] = "Save changes to %s?";
inline constexpr char SPrintPage[] = "Print: %s Page: %d";
inline constexpr char SPrintGraph[] = "Print Graph: %s";
inline constexpr char SErrorLoadFile[] = "Error Load File\r%s";
inline constexpr char SDirNotExists[] = "The Directory\r%s\rdos not Exists!\rCreate ?";
inline constexpr char SOverwriteFile[] = "Overwrite file:\r%s ?";
inline constexpr char SDirIsAFile[] = "%s\ris a file, not a directory.";
inline constexpr char SDirNotCreated[] = "The Directory\r%s\rcould not be created.";
inline constexpr char SDatalogger[] = "Datalogger %s";
inline constexpr char SSerialNo[] = "Serialno.: %s";
inline constexpr char SUserName[] = "User: %s";

// Restores every setting to its built-in default (start of the program; tests).
void resetSettingsToDefaults();

// Groups of the store; bits of ChangedMask.
enum TSettingsGroup {
    sgTable = 1,
    sgTableColumns = 2,
    sgGraph = 4,
    sgProgram = 8,
    sgPorts = 16,
    sgDirectories = 32,
    sgPrint = 64,
};

// ---- the table of settings ----
// Every stored setting once: its value name, the group (and so the key) it is stored under,
// the root, the global it fills and its default. The store's load and save and the main
// window's placement all go through this one table.

// Who reads or writes a setting: the store (its groups) or the main window (its placement).
enum TSettingUse : uint8_t {
    suStoreLoad = 1,
    suStoreSave = 2,
    suWindowLoad = 4,
    suWindowSave = 8,
    suStore = suStoreLoad | suStoreSave,
};

struct TSetting
{
    QString Name;
    TSettingsGroup Group;
    TRegRoot Root;
    std::variant<int *, uint8_t *, bool *, QString *> Global;
    std::variant<int, bool, QString> Default;
    uint8_t Uses = suStore;
    // A byte keeps only these bits, when read and when written.
    int Mask = 0xFF;
    // A port name may be stored as its number (0 is COM1), as it once was.
    bool PortNumber = false;
    // A missing value sets the default instead of leaving the setting as it is.
    bool DefaultWhenMissing = false;
};

const std::vector<TSetting> &settingsTable();
// The key below the program's own settings key where a group is stored ("" for Program).
QString settingsGroupKey(TSettingsGroup group);
// Reads the settings of `group` that `use` names from the open key, in the table's order; a
// missing value leaves its setting as it is. Returns the names that were there.
QStringList readSettings(const TRegistry &reg, TSettingsGroup group, TSettingUse use);
// Writes the settings of `group` that `use` names into the open key.
void writeSettings(TRegistry &reg, TSettingsGroup group, TSettingUse use);

// Load and save of the settings. The options dialog derives from it: a load hands each group
// to groupLoaded() so the dialog can fill its page, and a save asks takeGroup() to copy the
// page back into the globals before the group is written (for the Table group that includes
// ItemBuf into TextStyles). Without a dialog both do nothing and the globals themselves are
// saved. Without a settings key (no version block) nothing is read or written.
class TSettingsStore
{
public:
    TSettingsStore();
    virtual ~TSettingsStore();

    // Once, at start-up. A value stored with the wrong type stops the load there; the error is
    // reported and start-up goes on. A group whose key cannot be read keeps its values. Every
    // page receives its group's values in use, whether they were read or not.
    void LoadSettings();
    void SaveSettings();
    void Save() { SaveSettings(); }

    // The settings files the load could not read (no access, damaged), for the start-up to
    // tell once. Such a file is left as it is, and no save speaks of it again.
    QList<TRegFileProblem> takeLoadProblems() { return std::exchange(m_loadProblems, {}); }
    // The error that stopped the load (a value of the wrong type), as it was reported; empty
    // when the load went through.
    QString loadError() const { return m_loadError; }
    // The settings files the saves of this run could not write, each once, for the exit to
    // tell. A Ports group that neither the machine's file nor the user's layer takes is not
    // among them: it is skipped without a word.
    void noteSaveProblem(const TRegFileProblem &problem);
    QList<TRegFileProblem> takeSaveProblems() { return std::exchange(m_saveProblems, {}); }
    int GetChangedMask() const { return ChangedMask; }
    // True when `Dir` exists or the user had it created.
    bool CheckDirectory(const QString &Dir);
    QString GetDefaultDataDir() const;

    TTextStyles ItemBuf {};
    QString RegKey;
    bool TableChanged = false;
    bool ProgramChanged = false;
    bool PortChanged = false;
    bool PrintChanged = false;
    int ChangedMask = 0;

protected:
    virtual void groupLoaded(TSettingsGroup group);
    virtual void takeGroup(TSettingsGroup group);
    // The store shows nothing itself: what it must ask or tell goes to the one that runs it
    // (the options dialog asks and tells through the message path).
    virtual bool askYesNo(const QString &text) = 0;
    virtual void reportError(const QString &text) = 0;

private:
    // Reads one group from its key when the key is there; `present` gets the names found.
    bool readGroup(TRegistry &reg, TSettingsGroup group, QStringList *present = nullptr);
    // Hands the group's values to its page and clears its flag.
    void showGroup(TSettingsGroup group);
    void noteLoadProblem(const TRegFileProblem &problem);
    void ReadTableSettings(TRegistry &reg);
    void ReadGraphSettings(TRegistry &reg);
    void ReadProgramSettings(TRegistry &reg);
    void ReadPrintSettings(TRegistry &reg);
    void ReadPortSettings(TRegistry &reg);
    void settleFolders();

    int m_groupsShown = 0;
    QString m_loadError;
    QList<TRegFileProblem> m_loadProblems;
    QList<TRegFileProblem> m_saveProblems;
    QSet<QString> m_toldAtStart;
};

// The program's own store (the options dialog) while there is one, else nullptr: the data
// windows mark and save the table settings through it.
TSettingsStore *programSettings();
void setProgramSettings(TSettingsStore *store);

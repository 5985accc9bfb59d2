/*
 * Keeps the program's settings in global variables and moves them to and from the registry. One
 * table ties a stored value name to its group, default and variable; loading, saving and resetting
 * are loops over it that use std::visit to handle the variable's own type. The store works group
 * by group: a load reads a group and then announces it through groupLoaded, a save calls takeGroup
 * and then writes. The defaults are set during static initialisation, so a group that cannot be
 * read keeps the values it already had.
 */
#include "Settings.h"

#include "FileVer.h"
#include "Registry.h"
#include "ShellFolders.h"

#include <QDir>
#include <QFileInfo>

// ---- the settings and their defaults ----

uint8_t SizeMode;
uint8_t FileOpenMode;
// The store saves this one but does not load it: its table row has suStoreSave and the two window
// uses, without suStoreLoad.
bool NoReg;
QString AliasMask;
QString DataDir;
QString OnlDir;
uint8_t ExtDatDir;
uint8_t ExtDatName;
// The size and position rows carry only the window uses, so the store's load and save pass them
// by; a reset to defaults still clears them.
int SizeWidth;
int SizeHeight;
int PosX;
int PosY;

// These codes become part of the stored value names, so changing one cuts the style off from what
// was saved. The index is shared with TextStyleNames, DefaultTextStyles and TextStyles: 2 is "A1",
// "Alarm 1".
const std::array<const char *, kTextStyleCount> TextStyleCodes
    = { "N", "F", "A1", "A2", "A3", "D", "H", "S" };
const std::array<const char *, kTextStyleCount> TextStyleNames
    = { "Normel", "Fault", "Alarm 1", "Alarm 2", "Alarm 3", "Deleted", "Head", "Scaled Head" };
// The first number is an index into Palette16 (11 is 255, 255, 0), the second the attributes.
const TTextStyles DefaultTextStyles = { {
    { 0, 0 }, // Normel: black
    { 11, 1 }, // Fault: yellow, bold
    { 9, 1 }, // Alarm 1: red, bold
    { 9, 1 }, // Alarm 2
    { 9, 1 }, // Alarm 3
    { 7, 8 }, // Deleted: silver, strikeout
    { 0, 1 }, // Head: black, bold
    { 0, 2 }, // Scaled Head: black, italic
} };
TTextStyles TextStyles;
int TabGridHeight;
bool VertLine;
bool HorzLine;
QString TabChrName;
int TabChrSize;
int RowHeight;
bool PlaceFixed;
bool PlaceHead;
bool Date;

int BackColor;
bool Frame;
int SymSize;
int SymDelta;
int YTeil;
int XTeil;
QString GraChrName;
int GraChrSize;
bool Grid;
int GridLineWidth;
uint8_t GridStyle;

int GraphOrientation;
int TableOrientation;

QString Vt52ComName;
uint8_t Vt52ComSpeed;
QString Nv620ComName;
bool Nv620Select;
int Nv620ID;
QString Vt73ComName;
uint8_t Vt73ComSpeed;

// The order matters: text styles are stored as positions in this array, so moving an entry would
// recolour saved settings.
const std::array<QColor, 16> Palette16 = {
    QColor(0, 0, 0),
    QColor(128, 0, 0),
    QColor(0, 128, 0),
    QColor(128, 128, 0),
    QColor(0, 0, 128),
    QColor(128, 0, 128),
    QColor(0, 128, 128),
    QColor(192, 192, 192),
    QColor(128, 128, 128),
    QColor(255, 0, 0),
    QColor(0, 255, 0),
    QColor(255, 255, 0),
    QColor(0, 0, 255),
    QColor(255, 0, 255),
    QColor(0, 255, 255),
    QColor(255, 255, 255),
};

namespace {

// Index 2 with "Attr" gives "ChrA1Attr". The index must be below kTextStyleCount.
QString styleValueName(int index, const char *what)
{
    return QStringLiteral("Chr") + QLatin1String(TextStyleCodes[size_t(index)])
        + QLatin1String(what);
}

// The rows hold the addresses of the global variables, so reading through the table changes the
// live values directly.
std::vector<TSetting> buildSettingsTable()
{
    constexpr auto user = TRegRoot::CurrentUser;
    constexpr auto machine = TRegRoot::LocalMachine;
    const auto s = [](const char *name) { return QString::fromLatin1(name); };
    std::vector<TSetting> table;
    for (int i = 0; i < kTextStyleCount; ++i) {
        TTextStyle &style = TextStyles[size_t(i)];
        const TTextStyle &initial = DefaultTextStyles[size_t(i)];
        table.push_back({ styleValueName(i, "Color"), sgTable, user, &style.Color, initial.Color });
        table.push_back({ styleValueName(i, "Attr"), sgTable, user, &style.Attr, initial.Attr });
    }
    // A name need only be unique within its group, since the table and graph groups have registry
    // keys of their own: "ChrName" and "ChrSize" stand in both.
    const std::vector<TSetting> named = {
        { s("TabGridHeight"), sgTable, user, &TabGridHeight, 0 },
        { s("VertLine"), sgTable, user, &VertLine, true },
        { s("HorzLine"), sgTable, user, &HorzLine, false },
        { s("ChrName"), sgTable, user, &TabChrName, s("Courier New") },
        { s("ChrSize"), sgTable, user, &TabChrSize, 10 },
        { s("RowHeight"), sgTable, user, &RowHeight, 3 },
        { s("PlaceFixed"), sgTable, user, &PlaceFixed, true },
        { s("PlaceHead"), sgTable, user, &PlaceHead, true },
        { s("Date"), sgTable, user, &Date, true },

        { s("BackColor"), sgGraph, user, &BackColor, 15 },
        { s("Frame"), sgGraph, user, &Frame, true },
        { s("SymSize"), sgGraph, user, &SymSize, 20 },
        { s("SymDelta"), sgGraph, user, &SymDelta, 2 },
        { s("YTeil"), sgGraph, user, &YTeil, 5 },
        { s("XTeil"), sgGraph, user, &XTeil, 6 },
        { s("ChrName"), sgGraph, user, &GraChrName, s("Courier New") },
        { s("ChrSize"), sgGraph, user, &GraChrSize, 20 },
        { s("Grid"), sgGraph, user, &Grid, true },
        { s("GridLineWidth"), sgGraph, user, &GridLineWidth, 3 },
        { s("GridStyle"), sgGraph, user, &GridStyle, 2 },

        // The main window reads the size mode too, before the store's load.
        { s("SizeMode"), sgProgram, user, &SizeMode, 0, suStore | suWindowLoad, 3 },
        { s("FileOpenMode"), sgProgram, user, &FileOpenMode, 2 },
        { s("AliasMask"), sgProgram, user, &AliasMask, s(">aaaaaaaaaaaaaaa") },
        // Both folders are computed by the load when they are not stored.
        { s("DataDir"), sgProgram, user, &DataDir, QString() },
        { s("OnlDir"), sgProgram, user, &OnlDir, QString() },
        { s("ExtDatDir"), sgProgram, user, &ExtDatDir, 0 },
        { s("ExtDatName"), sgProgram, user, &ExtDatName, 0 },
        { s("SizeWidth"), sgProgram, user, &SizeWidth, 0, suWindowLoad | suWindowSave },
        { s("SizeHeight"), sgProgram, user, &SizeHeight, 0, suWindowLoad | suWindowSave },
        { s("PosX"), sgProgram, user, &PosX, 0, suWindowLoad | suWindowSave },
        { s("PosY"), sgProgram, user, &PosY, 0, suWindowLoad | suWindowSave },
        { s("NoReg"), sgProgram, user, &NoReg, false, suStoreSave | suWindowLoad | suWindowSave },

        { s("GraphOrientation"), sgPrint, user, &GraphOrientation, 1 },
        { s("TableOrientation"), sgPrint, user, &TableOrientation, 0 },

        { s("Vt73ComName"), sgPorts, machine, &Vt73ComName, s("COM2"), suStore, 0xFF, true },
        { s("Vt73ComSpeed"), sgPorts, machine, &Vt73ComSpeed, 6 },
        { s("Vt52ComName"), sgPorts, machine, &Vt52ComName, s("COM2"), suStore, 0xFF, true },
        { s("Vt52ComSpeed"), sgPorts, machine, &Vt52ComSpeed, 9 },
        { s("Nv620ComName"), sgPorts, machine, &Nv620ComName, s("COM4"), suStore, 0xFF, true },
        { s("Nv620Select"), sgPorts, machine, &Nv620Select, false, suStore, 0xFF, false, true },
        { s("Nv620ID"), sgPorts, machine, &Nv620ID, 1, suStore, 0xFF, false, true },
    };
    table.insert(table.end(), named.begin(), named.end());
    return table;
}

// Byte settings have their default held as an int, hence the conversion. For the others the
// default must be of exactly the variable's type, or std::get throws.
template <typename T>
T defaultAs(const TSetting &setting)
{
    if constexpr (std::is_same_v<T, uint8_t>)
        return uint8_t(std::get<int>(setting.Default));
    else
        return std::get<T>(setting.Default);
}

void setDefault(const TSetting &setting)
{
    std::visit(
        [&](auto *global) {
            *global = defaultAs<std::remove_pointer_t<decltype(global)>>(setting);
        },
        setting.Global);
}

// Expects the value to exist; readSettings checks that first. Bytes are cut by the row's mask, so
// a stored 7 for SizeMode, whose mask is 3, reads as 3. A port may be stored as a number counted
// from zero: 1 reads as "COM2". The sum is done in 64 bits so that the largest int does not
// overflow.
void readSetting(const TRegistry &reg, const TSetting &setting)
{
    const QString &name = setting.Name;
    std::visit(
        [&](auto *global) {
            using T = std::remove_pointer_t<decltype(global)>;
            if constexpr (std::is_same_v<T, int>)
                *global = reg.ReadInteger(name);
            else if constexpr (std::is_same_v<T, uint8_t>)
                *global = uint8_t(reg.ReadInteger(name) & setting.Mask);
            else if constexpr (std::is_same_v<T, bool>)
                *global = reg.ReadBool(name);
            else if (setting.PortNumber && reg.GetDataType(name) == TRegDataType::rdInteger)
                *global
                    = QStringLiteral("COM") + QString::number(qint64(reg.ReadInteger(name)) + 1);
            else
                *global = reg.ReadString(name);
        },
        setting.Global);
}

// Port names go out as text even if they were read as numbers, so the numeric form is accepted but
// not written back.
void writeSetting(TRegistry &reg, const TSetting &setting)
{
    const QString &name = setting.Name;
    std::visit(
        [&](auto *global) {
            using T = std::remove_pointer_t<decltype(global)>;
            if constexpr (std::is_same_v<T, int>)
                reg.WriteInteger(name, *global);
            else if constexpr (std::is_same_v<T, uint8_t>)
                reg.WriteInteger(name, *global & setting.Mask);
            else if constexpr (std::is_same_v<T, bool>)
                reg.WriteBool(name, *global);
            else
                reg.WriteString(name, *global);
        },
        setting.Global);
}

} // namespace

// Built on the first call, which the start-up defaults make during static initialisation, and
// unchanged afterwards.
const std::vector<TSetting> &settingsTable()
{
    static const std::vector<TSetting> table = buildSettingsTable();
    return table;
}

// The program group has no subkey: it takes the default branch, and its values lie directly in the
// program's own key.
QString settingsGroupKey(TSettingsGroup group)
{
    switch (group) {
    case sgTable:
        return QStringLiteral("\\Table");
    case sgGraph:
        return QStringLiteral("\\Graph");
    case sgPrint:
        return QStringLiteral("\\Prn");
    case sgPorts:
        return QStringLiteral("\\Port");
    default:
        return QString();
    }
}

// Reads from whatever key the caller has open; the row's root is not looked at, so the right root
// must be set beforehand. A missing value leaves its variable alone unless the row asks for the
// default. The names returned let the caller tell a stored value from one that was kept.
QStringList readSettings(const TRegistry &reg, TSettingsGroup group, TSettingUse use)
{
    QStringList present;
    for (const TSetting &setting : settingsTable()) {
        if (setting.Group != group || !(setting.Uses & use))
            continue;
        if (reg.ValueExists(setting.Name)) {
            readSetting(reg, setting);
            present.append(setting.Name);
        } else if (setting.DefaultWhenMissing) {
            setDefault(setting);
        }
    }
    return present;
}

// Writes every matching row, changed or not; the choice of what needs saving is made per group in
// SaveSettings.
void writeSettings(TRegistry &reg, TSettingsGroup group, TSettingUse use)
{
    for (const TSetting &setting : settingsTable()) {
        if (setting.Group == group && (setting.Uses & use))
            writeSetting(reg, setting);
    }
}

void resetSettingsToDefaults()
{
    for (const TSetting &setting : settingsTable())
        setDefault(setting);
}

namespace {

// The defaults hold from program start, before any code of ours runs.
const struct DefaultsAtStart
{
    // Variables of one source file are initialised in order of definition, so this object has to
    // stay below the settings and default tables it uses.
    DefaultsAtStart() { resetSettingsToDefaults(); }
} defaultsAtStart;

} // namespace

// ---- the store ----

TSettingsStore::TSettingsStore()
{
    // Gives the style buffer valid contents before any load has run.
    ItemBuf = TextStyles;
}

TSettingsStore::~TSettingsStore() = default;

// Does nothing here. showGroup calls it once the group's values are in place and clears the
// changed flag afterwards, so changes flagged during the call do not count as edits.
void TSettingsStore::groupLoaded(TSettingsGroup)
{
}

// Does nothing here. SaveSettings calls it just before writing a group, the last moment at which
// edits can reach the variables.
void TSettingsStore::takeGroup(TSettingsGroup)
{
}

void TSettingsStore::LoadSettings()
{
    // Without version information the key is empty, and readGroup then leaves each group at its
    // present values.
    RegKey = ::FileVer ? ::FileVer->GetRegistryKey() : QString();
    // A file that cannot be read, or is damaged, reads as no settings at all, which must not
    // pass unnoticed: the user would find the defaults, and every change lost at exit.
    for (const TRegRoot root : { TRegRoot::CurrentUser, TRegRoot::LocalMachine }) {
        for (const QString &fileName : TRegistry::rootFileNames(root)) {
            if (const QString reason = TRegistry::readProblem(fileName); !reason.isEmpty())
                noteLoadProblem({ fileName, reason });
        }
    }
    // Collects the groups shown during this load, so that the handler below can show just the
    // remaining ones.
    m_groupsShown = 0;
    m_loadError.clear();
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        ReadTableSettings(reg);
        ReadGraphSettings(reg);
        ReadProgramSettings(reg);
        ReadPrintSettings(reg);
        // The ports belong to the machine, not the user, so the root changes before the last group
        // is read.
        reg.setRootKey(TRegRoot::LocalMachine);
        ReadPortSettings(reg);
    } catch (const ERegistryException &e) {
        // The folders are needed by every dialog that follows; give them their computed
        // defaults if the load stopped before they were settled.
        settleFolders();
        // The pages the load did not reach show the values in use, so that a save takes
        // those and no empty control.
        for (const TSettingsGroup group : { sgTable, sgGraph, sgProgram, sgPrint, sgPorts }) {
            if (!(m_groupsShown & group))
                showGroup(group);
        }
        m_loadError = e.message();
        reportError(e.message());
        return;
    }
    // Offers to create a missing folder. The setting keeps its name whatever the answer.
    if (!DataDir.isEmpty())
        CheckDirectory(DataDir);
    if (!OnlDir.isEmpty())
        CheckDirectory(OnlDir);
}

// Fills only what is empty, so folders read before the load broke off are kept. DataDir comes
// first because OnlDir is built from it.
void TSettingsStore::settleFolders()
{
    if (DataDir.isEmpty())
        DataDir = GetDefaultDataDir();
    if (OnlDir.isEmpty())
        OnlDir = DataDir + QStringLiteral("/online");
}

// Reports a file once, however many groups fail on it or loads are run. The remembered name also
// keeps noteSaveProblem quiet about the same file.
void TSettingsStore::noteLoadProblem(const TRegFileProblem &problem)
{
    if (problem.isEmpty() || m_toldAtStart.contains(problem.FileName))
        return;
    m_loadProblems.append(problem);
    m_toldAtStart.insert(problem.FileName);
}

// False means nothing was read: no program key, no such group key, or a damaged file. `present` is
// then left as the caller passed it. Other registry errors are thrown on and end the whole load in
// LoadSettings.
bool TSettingsStore::readGroup(TRegistry &reg, TSettingsGroup group, QStringList *present)
{
    if (RegKey.isEmpty())
        return false;
    try {
        if (!reg.OpenKeyReadOnly(RegKey + settingsGroupKey(group)))
            return false;
    } catch (const ERegistryException &e) {
        if (!e.damagedFile())
            throw;
        // A damaged file is a key that cannot be read: the group keeps its values, and the
        // other file's groups are read all the same. The file is told with those that could
        // not be read.
        noteLoadProblem(e.problem());
        return false;
    }
    const QStringList read = readSettings(reg, group, suStoreLoad);
    if (present)
        *present = read;
    reg.CloseKey();
    return true;
}

// The order counts: ItemBuf is refreshed before groupLoaded so that it is current there, and the
// flag is cleared after it. The graph group has no flag, as it is saved every time.
void TSettingsStore::showGroup(TSettingsGroup group)
{
    if (group == sgTable)
        ItemBuf = TextStyles;
    groupLoaded(group);
    switch (group) {
    case sgTable:
        TableChanged = false;
        break;
    case sgProgram:
        ProgramChanged = false;
        break;
    case sgPrint:
        PrintChanged = false;
        break;
    case sgPorts:
        PortChanged = false;
        break;
    default:
        break;
    }
    m_groupsShown |= group;
}

void TSettingsStore::ReadTableSettings(TRegistry &reg)
{
    // The result is not needed: the group is shown even when nothing could be read, with the
    // values it has.
    readGroup(reg, sgTable);
    showGroup(sgTable);
}

void TSettingsStore::ReadGraphSettings(TRegistry &reg)
{
    readGroup(reg, sgGraph);
    showGroup(sgGraph);
}

void TSettingsStore::ReadProgramSettings(TRegistry &reg)
{
    QStringList present;
    readGroup(reg, sgProgram, &present);
    // Being stored decides here, not being filled: a folder stored as empty stays empty, while one
    // that is missing is computed even if an earlier load had set it. OnlDir follows because it
    // builds on DataDir: "/home/u/Data" gives "/home/u/Data/online". Both are settled before the
    // group is shown.
    if (!present.contains(QStringLiteral("DataDir")))
        DataDir = GetDefaultDataDir();
    if (!present.contains(QStringLiteral("OnlDir")))
        OnlDir = DataDir + QStringLiteral("/online");
    showGroup(sgProgram);
}

void TSettingsStore::ReadPrintSettings(TRegistry &reg)
{
    readGroup(reg, sgPrint);
    showGroup(sgPrint);
}

void TSettingsStore::ReadPortSettings(TRegistry &reg)
{
    // Relies on the caller having switched the registry to the machine root.
    readGroup(reg, sgPorts);
    showGroup(sgPorts);
}

void TSettingsStore::SaveSettings()
{
    // Fetched afresh, so a save does not depend on an earlier load.
    RegKey = ::FileVer ? ::FileVer->GetRegistryKey() : QString();
    // Without a key of our own nothing is written: the groups would otherwise land at the top
    // of the store, beside everything else.
    auto writeGroup = [this](TRegistry &reg, TSettingsGroup group) {
        if (RegKey.isEmpty())
            return;
        if (!reg.OpenKey(RegKey + settingsGroupKey(group), true)) {
            if (reg.rootKey() == TRegRoot::CurrentUser)
                noteSaveProblem(reg.openProblem());
            return;
        }
        writeSettings(reg, group, suStoreSave);
        reg.CloseKey();
    };
    try {
        TRegistry reg(TRegRoot::CurrentUser);
        // Tells which groups this save dealt with. The graph, table column and directory bits are
        // set whether or not anything changed.
        ChangedMask = 0;
        // A group is taken from the dialog, written and marked only when it changed.
        auto saveIfChanged = [&](bool &changed, TSettingsGroup group) {
            if (!changed)
                return;
            // The flag falls only after the write, so an exception in between leaves the group
            // marked as changed for the next save.
            takeGroup(group);
            writeGroup(reg, group);
            changed = false;
            ChangedMask |= group;
        };

        saveIfChanged(TableChanged, sgTable);
        ChangedMask |= sgTableColumns;

        // The graph page is written on every save.
        takeGroup(sgGraph);
        writeGroup(reg, sgGraph);
        ChangedMask |= sgGraph;

        saveIfChanged(ProgramChanged, sgProgram);
        ChangedMask |= sgDirectories;

        saveIfChanged(PrintChanged, sgPrint);

        // Must come after the user groups, because writeGroup writes under whichever root is set
        // at the time.
        reg.setRootKey(TRegRoot::LocalMachine);
        saveIfChanged(PortChanged, sgPorts);
    } catch (const ERegistryException &e) {
        reportError(e.message());
    }
}

// Several groups share one file, so a single failure would otherwise be listed once per group.
void TSettingsStore::noteSaveProblem(const TRegFileProblem &problem)
{
    if (problem.isEmpty() || m_toldAtStart.contains(problem.FileName))
        return;
    for (const TRegFileProblem &noted : std::as_const(m_saveProblems)) {
        if (noted.FileName == problem.FileName)
            return;
    }
    m_saveProblems.append(problem);
}

// True only if the folder exists on return. An existing folder passes silently, a file in its
// place is reported, and anything else leads to the question. An empty name is asked about too,
// but cannot be created and ends in the error.
bool TSettingsStore::CheckDirectory(const QString &Dir)
{
    const QFileInfo info(Dir);
    if (!Dir.isEmpty() && info.isDir())
        return true;
    if (!Dir.isEmpty() && info.exists()) {
        // No question: a folder cannot be made where a file stands.
        reportError(QString::fromLatin1(SDirIsAFile).replace(QLatin1String("%s"), Dir));
        return false;
    }
    if (!askYesNo(QString::fromLatin1(SDirNotExists).replace(QLatin1String("%s"), Dir)))
        return false;
    // mkpath also makes missing parent folders; the second look confirms that a folder really
    // stands there.
    if (!Dir.isEmpty() && QDir().mkpath(Dir) && QFileInfo(Dir).isDir())
        return true;
    // Yes, but the folder cannot be made (an empty name, a file on the way, no rights).
    reportError(QString::fromLatin1(SDirNotCreated).replace(QLatin1String("%s"), Dir));
    return false;
}

// The program's folder is the fallback when there is no personal one. With "/home/u" and an
// original file name of "Prog" the result is "/home/u/Prog".
QString TSettingsStore::GetDefaultDataDir() const
{
    QString result = programFolder() + u'/';
    const QString personal = personalFolder();
    if (!personal.isEmpty())
        result = personal + u'/' + (::FileVer ? ::FileVer->OriginalFilename : QString());
    return result;
}

namespace {
// Not owned: nothing here deletes the store, so whoever sets it must reset it before the store
// goes. It is null until set.
TSettingsStore *g_programSettings = nullptr;
}

TSettingsStore *programSettings()
{
    return g_programSettings;
}

void setProgramSettings(TSettingsStore *store)
{
    g_programSettings = store;
}

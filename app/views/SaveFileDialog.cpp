// The save dialog of the data-file window.
#include "SaveFileDialog.h"

#include "Messages.h"
#include "Tools.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace savedialog {

namespace {

struct FileType
{
    const char *description;
    const char *extension;
};

// The order is fixed: a filter index is the position here plus one, so 3 means ".TXT". filterList
// offers the first four and adds the last for index 5 alone, so a new entry or another order also
// needs changes in filterList, clampFilterIndex and forcedExtension.
const FileType FileTypes[] = {
    { "Data File *.GDF", ".GDF" },
    { "System File *.GSF", ".GSF" },
    { "Text File *.TXT", ".TXT" },
    { "Text File *.CSV", ".CSV" },
    { "Klima File <*.KDF>", ".KDF" },
};

// Names on this system may be in either case; the list shows both.
QString filterText(const FileType &type)
{
    // For the first type this gives "Data File *.GDF (*.GDF *.gdf)"; Qt takes the patterns from
    // the parentheses.
    const QString ext = QString::fromLatin1(type.extension);
    return QString::fromLatin1(type.description) + QStringLiteral(" (*") + ext
        + QStringLiteral(" *") + ext.toLower() + QLatin1Char(')');
}

} // namespace

int clampFilterIndex(int FilterIndex)
{
    return qBound(1, FilterIndex, 5);
}

QStringList filterList(int ClampedIndex)
{
    QStringList list;
    for (int i = 0; i < 4; ++i)
        list.append(filterText(FileTypes[i]));
    if (ClampedIndex == 5)
        list.append(filterText(FileTypes[4]));
    return list;
}

QString forcedExtension(int FilterIndex)
{
    if (FilterIndex >= 2 && FilterIndex <= 5)
        return QString::fromLatin1(FileTypes[FilterIndex - 1].extension);
    return QString::fromLatin1(FileTypes[0].extension);
}

QString withForcedExtension(const QString &Path, int FilterIndex)
{
    QString result = Path;
    const qsizetype slash = result.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = result.lastIndexOf(QLatin1Char('.'));
    // Comparing with the slash keeps a dot in a folder name: "/data.old/run" stays whole and
    // becomes "/data.old/run.TXT" for type 3. With neither dot nor slash both are -1 and nothing
    // is cut.
    if (dot > slash)
        result.truncate(dot);
    return result + forcedExtension(FilterIndex);
}

QString presetName(const QString &InitialPath)
{
    QString name = InitialPath.mid(InitialPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes: "run.1.gdf" presets "run.1".
    if (dot >= 0)
        name.truncate(dot);
    return name;
}

} // namespace savedialog

using namespace savedialog;

QString SaveFileDialog(const QString &InitialPath, QWidget *Owner, int FilterIndex)
{
    const int index = clampFilterIndex(FilterIndex);
    const QStringList filters = filterList(index);

    QFileDialog dialog(Owner);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Our own overwrite question, and no extension of the dialog's: the type decides it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setDefaultSuffix(QString());
    dialog.setNameFilters(filters);

    // Each pass runs the same dialog object. After a refused overwrite, a non-empty InitialPath
    // presets its folder and name again, replacing what the user had entered.
    for (;;) {
        if (!InitialPath.isEmpty()) {
            const qsizetype slash = InitialPath.lastIndexOf(QLatin1Char('/'));
            const QString folder = slash >= 0 ? InitialPath.left(slash + 1) : QString();
            if (!folder.isEmpty()) {
                QDir().mkpath(folder); // a folder that cannot be made is the dialog's to refuse
                dialog.setDirectory(folder);
            }
            dialog.selectFile(presetName(InitialPath));
        }
        // The clamped index always has an entry: filterList returns five for 5, and four for 1 to
        // 4.
        dialog.selectNameFilter(filters.at(index - 1));
        if (dialog.exec() != QDialog::Accepted)
            return QString();
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty())
            return QString();
        // The type is the one selected on closing, not the one passed in. A filter not found gives
        // -1 + 1 = 0, for which forcedExtension falls back to ".GDF".
        const int chosenIndex = int(filters.indexOf(dialog.selectedNameFilter())) + 1;
        const QString result = withForcedExtension(chosen, chosenIndex);
        // The check needs the final name: "run.txt" saved as type 1 is written as "run.GDF", so
        // that is the file which could be overwritten.
        if (!FileExistsCheck(result))
            return result;
        QString text = QStringLiteral("Overwrite file: %1 ?").arg(QFileInfo(result).fileName());
        if (messages::askYesNo(
                Owner, MessageKind::Warning, QStringLiteral("Warning"), text, MessageAnswer::No))
            return result;
    }
}

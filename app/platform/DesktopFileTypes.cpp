/*
 * Looks up which MIME type and open command the desktop assigns to a file extension, and registers
 * a file type for a program. The lookup has two steps: mimeTypeOfExtension picks a type from the
 * MIME databases, and defaultOpenCommand follows that type through mimeapps.list to a desktop
 * entry and its Exec line. registerFileType writes the three files that such a lookup reads, and
 * updateDatabases then runs the system tools over the folders they went to, so it belongs after
 * the registration. Nothing is cached between calls: all state is on disk. splitExec undoes what
 * quoteExecArgument writes, so the two must change together.
 */
#include "DesktopFileTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>

namespace desktop {

namespace {

    const QString DefaultsGroup = QStringLiteral("Default Applications");
    // The weight of a glob that says none.
    constexpr int GlobWeight = 50;
    // Ours: above the plain claim of another program, as a registration overwrites the old one.
    constexpr int OwnGlobWeight = 60;

    QStringList dataDirs()
    {
        return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    }

    QStringList configDirs()
    {
        return QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    }

    // A file that cannot be opened gives an empty list. Lines are split at LF alone, so a CR stays
    // at the end of its line and callers trim where it matters; a file ending in a newline gives
    // one last empty line.
    QStringList readLines(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n');
    }

    // The value of `key` in `group` of a desktop-style ini file; a null string when missing.
    QString iniValue(const QString &path, const QString &group, const QString &key)
    {
        // The group the scan is in; it changes at each header line, so an equal key in another
        // group is passed over. The first match wins.
        QString current;
        for (const QString &raw : readLines(path)) {
            const QString line = raw.trimmed();
            if (line.startsWith(u'[') && line.endsWith(u']')) {
                current = line.mid(1, line.size() - 2);
            } else if (current == group) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq > 0 && line.left(eq).trimmed() == key)
                    return line.mid(eq + 1).trimmed();
            }
        }
        return QString();
    }

    // Compares text and expands no wildcards. The extension carries its dot: ".txt" matches the
    // glob "*.txt", while ".gz" does not match "*.tar.gz".
    bool globMatches(const QString &pattern, const QString &extension, bool caseSensitive)
    {
        return QString(pattern).compare(
                   u'*' + extension, caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive)
            == 0;
    }

    // The claim on an extension that wins: the highest weight, the first found among equals.
    struct Claim
    {
        QString type;
        // Below zero, so that even a claim of weight 0 beats having none.
        int weight = -1;
        void offer(const QString &t, int w)
        {
            // Strictly greater, so sources must be offered in order of precedence: a later claim
            // of the same weight changes nothing.
            if (w > weight) {
                type = t;
                weight = w;
            }
        }
    };

    // A MIME database's generated glob list: lines "weight:type:glob[:flags]".
    void claimsFromGlobs2(const QString &path, const QString &extension, Claim &claim)
    {
        for (const QString &line : readLines(path)) {
            if (line.startsWith(u'#'))
                continue;
            const QStringList parts = line.split(u':');
            // For example "50:text/plain:*.txt" offers text/plain with weight 50. The flags field
            // may be missing; value(3) is then empty and the comparison ignores case.
            if (parts.size() >= 3
                && globMatches(parts[2], extension, parts.value(3).split(u',').contains(u"cs")))
                claim.offer(parts[1], parts[0].toInt());
        }
    }

    // Reads the package sources directly, for folders whose generated list is missing or may be
    // out of date. Files are taken in name order, which decides between equal weights. Malformed
    // XML ends the reading of that file, but claims offered before the error stand.
    void claimsFromPackages(const QString &folder, const QString &extension, Claim &claim)
    {
        const QDir packages(folder);
        const QStringList files = packages.entryList(
            { QStringLiteral("*.xml") }, QDir::Files | QDir::Readable, QDir::Name);
        for (const QString &name : files) {
            QFile file(packages.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QXmlStreamReader xml(&file);
            QString type;
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement)
                    continue;
                const QXmlStreamAttributes attributes = xml.attributes();
                if (xml.name() == u"mime-type") {
                    // Remembered for the glob elements that follow, since a glob does not name its
                    // own type.
                    type = attributes.value(QLatin1String("type")).toString();
                } else if (xml.name() == u"glob" && !type.isEmpty()
                    && globMatches(attributes.value(QLatin1String("pattern")).toString(), extension,
                        attributes.value(QLatin1String("case-sensitive")) == u"true")) {
                    bool ok = false;
                    const int weight = attributes.value(QLatin1String("weight")).toInt(&ok);
                    // A missing or unreadable weight counts as the default of 50, not as the 0
                    // that toInt returns on failure.
                    claim.offer(type, ok ? weight : GlobWeight);
                }
            }
        }
    }

    // Goes through the data folders in their order of priority, so a user's entry hides a system
    // one with the same id. Empty when no folder has the file.
    QString desktopEntryPath(const QString &id)
    {
        for (const QString &dir : dataDirs()) {
            const QString path = dir + QStringLiteral("/applications/") + id;
            if (QFileInfo(path).isFile())
                return path;
        }
        return QString();
    }

    // Names both the package and the desktop entry, so registering a type again, in whatever
    // letter case, replaces its files instead of adding more.
    QString fileIdFor(const QString &typeName)
    {
        return typeName.toLower();
    }

    // Writes `content` in one step; a line saying what failed, or nothing.
    QString writeFile(const QString &path, const QByteArray &content)
    {
        if (!QDir().mkpath(QFileInfo(path).absolutePath()))
            return QStringLiteral("%1: the folder cannot be created")
                .arg(QFileInfo(path).absolutePath());
        // QSaveFile writes to a temporary file and puts it in place on commit, so a failed write
        // leaves the previous file as it was. This matters most for mimeapps.list, which also
        // holds other programs' defaults.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
            || !file.commit())
            return QStringLiteral("%1: %2").arg(path, file.errorString());
        return QString();
    }

    QByteArray mimePackage(const FileType &type)
    {
        QByteArray out;
        QXmlStreamWriter xml(&out);
        xml.setAutoFormatting(true);
        xml.writeStartDocument();
        xml.writeStartElement(QStringLiteral("mime-info"));
        xml.writeDefaultNamespace(
            QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
        xml.writeStartElement(QStringLiteral("mime-type"));
        xml.writeAttribute(QStringLiteral("type"), mimeTypeFor(type.typeName));
        xml.writeTextElement(QStringLiteral("comment"), type.description);
        // The element stays open for attributes until the next element is written or closed, so
        // both attributes below land on the glob. The two end calls then close mime-type and
        // mime-info.
        xml.writeEmptyElement(QStringLiteral("glob"));
        xml.writeAttribute(QStringLiteral("pattern"), u'*' + type.extension.toLower());
        xml.writeAttribute(QStringLiteral("weight"), QString::number(OwnGlobWeight));
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndDocument();
        return out;
    }

    // Desktop entry values escape line breaks and backslashes.
    QString escapeValue(const QString &value)
    {
        QString out;
        for (QChar c : value) {
            if (c == u'\\')
                out += QStringLiteral("\\\\");
            else if (c == u'\n')
                out += QStringLiteral("\\n");
            else if (c == u'\r')
                out += QStringLiteral("\\r");
            else if (c == u'\t')
                out += QStringLiteral("\\t");
            else
                out += c;
        }
        return out;
    }

    QByteArray desktopEntry(const FileType &type, const QString &executable)
    {
        // quoteExecArgument already applies the value escapes, so the Exec line must not go
        // through escapeValue again. The field code %f is added after quoting; inside the argument
        // its percent sign would be doubled and lose its meaning.
        const QString exec = quoteExecArgument(executable) + QStringLiteral(" --dde-open %f");
        QString text;
        text += QStringLiteral("[Desktop Entry]\n");
        text += QStringLiteral("Type=Application\n");
        text += QStringLiteral("Name=") + escapeValue(QFileInfo(executable).completeBaseName())
            + u'\n';
        text += QStringLiteral("Comment=") + escapeValue(type.description) + u'\n';
        text += QStringLiteral("Exec=") + exec + u'\n';
        text += QStringLiteral("MimeType=") + mimeTypeFor(type.typeName) + QStringLiteral(";\n");
        text += QStringLiteral("NoDisplay=true\n");
        text += QStringLiteral("Terminal=false\n");
        return text.toUtf8();
    }

    // mimeapps.list with `mimeType` defaulting to `id`; every other line is kept as it was.
    QByteArray withDefault(const QStringList &lines, const QString &mimeType, const QString &id)
    {
        QStringList out = lines;
        // readLines leaves an empty last element for a file that ends in a newline. Without this
        // step each registration would add another blank line.
        while (!out.isEmpty() && out.last().trimmed().isEmpty())
            out.removeLast();
        const QString entry = mimeType + u'=' + id + u';';
        qsizetype groupStart = -1;
        // The group runs to the next header, or to the end of the file when none follows.
        qsizetype groupEnd = out.size();
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QString line = out[i].trimmed();
            if (line.startsWith(u'[')) {
                if (groupStart >= 0) {
                    groupEnd = i;
                    break;
                }
                if (line == u'[' + DefaultsGroup + u']')
                    groupStart = i;
            }
        }
        if (groupStart < 0) {
            if (!out.isEmpty())
                out.append(QString());
            out.append(u'[' + DefaultsGroup + u']');
            out.append(entry);
        } else {
            bool replaced = false;
            for (qsizetype i = groupStart + 1; i < groupEnd; ++i) {
                const qsizetype eq = out[i].indexOf(u'=');
                if (eq > 0 && out[i].left(eq).trimmed() == mimeType) {
                    // Only the first entry for the type is replaced, which is also the one
                    // iniValue reads.
                    out[i] = entry;
                    replaced = true;
                    break;
                }
            }
            if (!replaced) {
                // Steps back over blank lines so that the entry joins its group and the gap before
                // the next header stays. With the header at 0, one entry at 1, a blank at 2 and
                // the next header at 3, the insertion point moves from 3 to 2.
                qsizetype at = groupEnd;
                while (at > groupStart + 1 && out[at - 1].trimmed().isEmpty())
                    --at;
                out.insert(at, entry);
            }
        }
        return (out.join(u'\n') + u'\n').toUtf8();
    }

} // namespace

QString dataHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QString configHome()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
}

// The package, the desktop entry and the mimeapps.list line all take the type's name from here;
// they must agree or the desktop cannot link them.
QString mimeTypeFor(const QString &typeName)
{
    return QStringLiteral("application/x-") + typeName.toLower();
}

QString mimeTypeOfExtension(const QString &extension)
{
    // The user's packages first: their generated lists may not have caught up yet.
    Claim claim;
    claimsFromPackages(dataHome() + QStringLiteral("/mime/packages"), extension, claim);
    for (const QString &dir : dataDirs()) {
        const QString globs = dir + QStringLiteral("/mime/globs2");
        // A folder with a generated list is read through that list alone. The user's own packages
        // are skipped in the fallback because they were read before the loop.
        if (QFileInfo::exists(globs))
            claimsFromGlobs2(globs, extension, claim);
        else if (dir != dataHome())
            claimsFromPackages(dir + QStringLiteral("/mime/packages"), extension, claim);
    }
    return claim.type;
}

QString defaultOpenCommand(const QString &mimeType)
{
    if (mimeType.isEmpty())
        return QString();
    // Configuration folders come before data folders, and the first usable entry ends the search,
    // so this order is the precedence.
    QStringList lists;
    for (const QString &dir : configDirs())
        lists << dir + QStringLiteral("/mimeapps.list");
    for (const QString &dir : dataDirs())
        lists << dir + QStringLiteral("/applications/mimeapps.list");
    for (const QString &list : std::as_const(lists)) {
        const QString ids = iniValue(list, DefaultsGroup, mimeType);
        for (const QString &id : ids.split(u';', Qt::SkipEmptyParts)) {
            const QString entry = desktopEntryPath(id.trimmed());
            // An id may belong to a program that is no longer installed; the next id, or the next
            // list, is then tried.
            if (entry.isEmpty())
                continue;
            // The first entry file found decides, even when it has no Exec value, in which case
            // the result is empty. Field codes such as %f stay in the returned text.
            return splitExec(
                iniValue(entry, QStringLiteral("Desktop Entry"), QStringLiteral("Exec")))
                .join(u' ');
        }
    }
    return QString();
}

QStringList registerFileType(const FileType &type, const QString &executable)
{
    QStringList failures;
    const QString id = fileIdFor(type.typeName);
    const QString package
        = dataHome() + QStringLiteral("/mime/packages/") + id + QStringLiteral(".xml");
    const QString entry
        = dataHome() + QStringLiteral("/applications/") + id + QStringLiteral(".desktop");
    const QString defaults = configHome() + QStringLiteral("/mimeapps.list");
    // All three writes run before the loop looks at their results, so one failure does not prevent
    // the others, and the caller gets a line for each that failed.
    for (const QString &failure :
        { writeFile(package, mimePackage(type)), writeFile(entry, desktopEntry(type, executable)),
            writeFile(defaults,
                withDefault(readLines(defaults), mimeTypeFor(type.typeName),
                    id + QStringLiteral(".desktop"))) }) {
        if (!failure.isEmpty())
            failures << failure;
    }
    return failures;
}

QStringList updateDatabases()
{
    QStringList failures;
    const std::pair<const char *, QString> tools[] = {
        { "update-mime-database", dataHome() + QStringLiteral("/mime") },
        { "update-desktop-database", dataHome() + QStringLiteral("/applications") },
    };
    for (const auto &[tool, folder] : tools) {
        const QString program = QStandardPaths::findExecutable(QLatin1String(tool));
        // A tool that is not installed is not a failure; mimeTypeOfExtension still finds the
        // user's types by reading their packages.
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, { folder });
        const bool finished = process.waitForStarted(10000) && process.waitForFinished(60000);
        if (!finished) {
            // Ends a tool that overran its time and gives it a moment to go, as a QProcess should
            // not be destroyed while its process runs.
            process.kill();
            process.waitForFinished(1000);
            failures << QStringLiteral("%1 %2: %3").arg(program, folder, process.errorString());
        } else if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            const QString output = QString::fromLocal8Bit(process.readAll()).trimmed();
            failures << QStringLiteral("%1 %2: exit code %3%4")
                            .arg(program, folder)
                            .arg(process.exitCode())
                            .arg(output.isEmpty() ? QString() : QStringLiteral(", ") + output);
        }
    }
    return failures;
}

QString quoteExecArgument(const QString &argument)
{
    // Only an argument with a reserved character (or none at all) is quoted: launchers that
    // take the first word of the line as the program, as xdg-open without a desktop does,
    // find a plain path but not a quoted one.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = argument.isEmpty()
        || std::any_of(
            argument.begin(), argument.end(), [](QChar c) { return reserved.contains(c); });
    QString out;
    if (quote)
        out += u'"';
    for (QChar c : argument) {
        // These four keep a special meaning inside double quotes. The argument /a b/$x becomes "/a
        // b/\$x" here, and escapeValue then doubles the backslash: "/a b/\\$x".
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            out += u'\\';
        // A single percent sign would start a field code. It is doubled with or without quotes.
        if (c == u'%')
            out += u'%';
        out += c;
    }
    if (quote)
        out += u'"';
    return escapeValue(out);
}

QStringList splitExec(const QString &exec)
{
    // First the escapes of every desktop entry value ...
    QString value;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        if (exec[i] == u'\\' && i + 1 < exec.size()) {
            const QChar next = exec[++i];
            value += next == u's' ? QChar(u' ')
                : next == u'n'    ? QChar(u'\n')
                : next == u't'    ? QChar(u'\t')
                : next == u'r'    ? QChar(u'\r')
                                  : next;
            // An unknown escape keeps its backslash, because it may belong to the quoting handled
            // below: \$ stays \$ for the second pass. A lone backslash at the very end is copied
            // as it is.
            if (next != u's' && next != u'n' && next != u't' && next != u'r' && next != u'\\')
                value.insert(value.size() - 1, u'\\');
        } else {
            value += exec[i];
        }
    }
    // ... then the quoting of the command line.
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < value.size()) {
                current += value[++i];
            } else if (c == u'"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == u'"') {
            quoted = true;
            // Set by the quote itself, so that "" yields an empty argument instead of none.
            inArgument = true;
        } else if (c == u' ' || c == u'\t' || c == u'\n') {
            if (inArgument)
                arguments << current;
            current.clear();
            inArgument = false;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments << current;
    // Done after splitting, on each finished argument: 50%% becomes 50%, while a field code such
    // as %f is left alone.
    for (QString &argument : arguments)
        argument.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return arguments;
}

} // namespace desktop

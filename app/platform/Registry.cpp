// The registry over QSettings. QSettings gives us the file cache shared by every accessor of the
// process, the lock file and the atomic rewrite (QSaveFile); the registered format below gives
// the .reg syntax, in which a number and a text are different things.
//
// In the settings map a key path "A\B" becomes the group "A/B"; a value is "A/B/<name>". Names
// are percent-encoded for '%', '/' and '@', so that three internal names cannot clash with real
// ones: "@" (the default value), "%%" (marks that a key exists, also without values) and
// "%%damaged" at the top (the file could not be parsed; it is never written over).
#include "Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>

#include <utility>

namespace {

const QString kKeyMarker = QStringLiteral("%%");
const QString kDamagedMarker = QStringLiteral("%%damaged");
const QString kDefaultName = QStringLiteral("@");

// Values of a type we do not write ourselves keep their text after '=' as a QByteArray,
// e.g. "hex(2):41,00,00,00", and are written back as they came.
bool isRaw(const QVariant &v)
{
    return v.typeId() == QMetaType::QByteArray;
}

QString encodeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QStringLiteral("%25");
        else if (c == u'/')
            out += QStringLiteral("%2F");
        else if (c == u'@')
            out += QStringLiteral("%40");
        else
            out += c;
    }
    return out;
}

QString decodeName(const QString &name)
{
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] == u'%' && i + 2 < name.size()) {
            const QString code = name.mid(i + 1, 2).toUpper();
            if (code == u"25") {
                out += u'%';
                i += 2;
                continue;
            }
            if (code == u"2F") {
                out += u'/';
                i += 2;
                continue;
            }
            if (code == u"40") {
                out += u'@';
                i += 2;
                continue;
            }
        }
        out += name[i];
    }
    return out;
}

bool hasControlChars(const QString &s)
{
    for (QChar c : s) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

// "Software\Zel\\KestrovaII\" -> "Software/Zel/KestrovaII"; empty parts are dropped, as the
// registry does. Empty result for a path that names no key or holds control characters.
QString keyToGroup(const QString &key)
{
    if (hasControlChars(key))
        return {};
    QStringList parts;
    for (const QString &part : key.split(u'\\', Qt::SkipEmptyParts))
        parts << encodeName(part);
    return parts.join(u'/');
}

QString groupToKey(const QString &group)
{
    QStringList parts = group.split(u'/');
    for (QString &p : parts)
        p = decodeName(p);
    return parts.join(u'\\');
}

// ---- the .reg text format ----

QString quoted(const QString &s)
{
    QString out = QStringLiteral("\"");
    for (QChar c : s) {
        if (c == u'\\' || c == u'"')
            out += u'\\';
        out += c;
    }
    out += u'"';
    return out;
}

QByteArray hexBytes(const QByteArray &bytes)
{
    QByteArray out;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (i)
            out += ',';
        out += QByteArray::number(uchar(bytes[i]), 16).rightJustified(2, '0');
    }
    return out;
}

QByteArray valueText(const QVariant &v)
{
    if (isRaw(v))
        return v.toByteArray();
    if (v.typeId() == QMetaType::UInt)
        return "dword:" + QByteArray::number(v.toUInt(), 16).rightJustified(8, '0');
    const QString s = v.toString();
    // A text with line breaks or other control characters cannot stand between quotes, nor can
    // one that UTF-8 cannot carry (a lone surrogate); the .reg form for it is its UTF-16 bytes
    // with the terminating zero.
    if (hasControlChars(s) || QString::fromUtf8(s.toUtf8()) != s) {
        QByteArray utf16(reinterpret_cast<const char *>(s.utf16()), s.size() * 2);
        utf16.append(2, '\0');
        return "hex(1):" + hexBytes(utf16);
    }
    return quoted(s).toUtf8();
}

bool writeRegFile(QIODevice &device, const QSettings::SettingsMap &map)
{
    // Sections in key order; values of a section in name order.
    QMap<QString, QList<QPair<QString, QVariant>>> sections;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const qsizetype slash = it.key().lastIndexOf(u'/');
        if (slash <= 0)
            continue; // nothing is stored at the root itself
        const QString group = it.key().left(slash);
        const QString name = it.key().mid(slash + 1);
        auto &values = sections[group];
        if (name != kKeyMarker)
            values.append({ name, it.value() });
    }
    QByteArray out;
    for (auto it = sections.cbegin(); it != sections.cend(); ++it) {
        if (!out.isEmpty())
            out += '\n';
        out += '[' + groupToKey(it.key()).toUtf8() + "]\n";
        for (const auto &[name, value] : it.value()) {
            if (name == kDefaultName)
                out += '@';
            else
                out += quoted(decodeName(name)).toUtf8();
            out += '=' + valueText(value) + '\n';
        }
    }
    return device.write(out) == out.size();
}

// Parses one quoted text starting at `pos` (on the opening quote). On success `pos` is just
// past the closing quote.
bool parseQuoted(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != u'"')
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == u'"')
            return true;
        if (c == u'\\') {
            if (pos >= line.size())
                return false;
            out += line[pos++];
        } else {
            out += c;
        }
    }
    return false;
}

bool parseHexList(const QString &text, QByteArray &bytes)
{
    bytes.clear();
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return true;
    for (const QString &part : trimmed.split(u',')) {
        bool ok = false;
        const uint b = part.trimmed().toUInt(&ok, 16);
        if (!ok || b > 0xFF)
            return false;
        bytes.append(char(b));
    }
    return true;
}

// The value after '=': a quoted text, dword:, or hex(...): bytes.
bool parseValue(const QString &text, QVariant &value)
{
    const QString t = text.trimmed();
    if (t.startsWith(u'"')) {
        qsizetype pos = 0;
        QString s;
        if (!parseQuoted(t, pos, s) || pos != t.size())
            return false;
        value = s;
        return true;
    }
    if (t.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = t.mid(6);
        bool ok = false;
        const uint n = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(u'+')
            || digits.startsWith(u'-'))
            return false;
        value = QVariant::fromValue<quint32>(n);
        return true;
    }
    if (t.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        const qsizetype colon = t.indexOf(u':');
        if (colon < 0)
            return false;
        const QString tag = t.left(colon).toLower();
        if (tag != u"hex") {
            if (!tag.startsWith(QLatin1String("hex(")) || !tag.endsWith(u')'))
                return false;
            bool ok = false;
            tag.mid(4, tag.size() - 5).toUInt(&ok, 16);
            if (!ok)
                return false;
        }
        QByteArray bytes;
        if (!parseHexList(t.mid(colon + 1), bytes))
            return false;
        // A plain text stored as hex(1) is a REG_SZ like any other.
        if (tag == u"hex(1)") {
            QString s = QString::fromUtf16(
                reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
            const qsizetype zero = s.indexOf(QChar(0));
            value = zero >= 0 ? s.left(zero) : s;
            return true;
        }
        value = QByteArray(tag.toLatin1() + ':' + hexBytes(bytes));
        return true;
    }
    return false;
}

bool readRegFile(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray data = device.readAll();
    QString text;
    if (data.startsWith("\xFF\xFE")) {
        QStringDecoder dec(QStringDecoder::Utf16LE);
        text = dec(data.mid(2));
    } else {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = dec(data.startsWith("\xEF\xBB\xBF") ? data.mid(3) : data);
        if (dec.hasError()) {
            map.insert(kDamagedMarker, 1);
            return true;
        }
    }

    // Hex lists may continue on the next line after a trailing backslash.
    QStringList lines;
    QString pending;
    for (QString line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (!pending.isEmpty()) {
            line = pending + line.trimmed();
            pending.clear();
        }
        const QString t = line.trimmed();
        if (t.endsWith(u'\\') && !t.startsWith(u'[') && t.contains(QLatin1String("=hex"))) {
            pending = t.left(t.size() - 1);
            continue;
        }
        lines << line;
    }
    if (!pending.isEmpty())
        lines << pending;

    QString group;
    int lineNo = 0;
    bool first = true;
    for (const QString &line : std::as_const(lines)) {
        ++lineNo;
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        // A zero byte has no place in the text: a number would read as its digits before it
        // and a text would be cut at it.
        if (t.contains(QChar(0))) {
            map.insert(kDamagedMarker, lineNo);
            return true;
        }
        if (first) {
            first = false;
            if (t == u"REGEDIT4" || t.startsWith(QLatin1String("Windows Registry Editor")))
                continue;
        }
        bool ok = false;
        if (t.startsWith(u'[')) {
            const qsizetype close = t.lastIndexOf(u']');
            if (close == t.size() - 1 && !t.startsWith(QLatin1String("[-"))) {
                group = keyToGroup(t.mid(1, close - 1));
                if (!group.isEmpty()) {
                    map.insert(group + u'/' + kKeyMarker, true);
                    ok = true;
                }
            }
        } else if (!group.isEmpty()) {
            QString name;
            qsizetype pos = 0;
            if (t.startsWith(u'@')) {
                name = kDefaultName;
                pos = 1;
                ok = true;
            } else if (parseQuoted(t, pos, name)) {
                name = encodeName(name);
                ok = !name.isEmpty();
            }
            while (ok && pos < t.size() && t[pos].isSpace())
                ++pos;
            ok = ok && pos < t.size() && t[pos] == u'=';
            QVariant value;
            ok = ok && parseValue(t.mid(pos + 1), value);
            if (ok)
                map.insert(group + u'/' + name, value);
        }
        if (!ok) {
            // Keep what was read for reading; the marker keeps the file from being rewritten.
            map.insert(kDamagedMarker, lineNo);
            return true;
        }
    }
    return true;
}

QSettings::Format regFormat()
{
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("reg"), readRegFile, writeRegFile);
    return format;
}

QHash<int, QString> &rootFolders()
{
    static QHash<int, QString> folders;
    return folders;
}

QString rootName(TRegRoot root)
{
    return root == TRegRoot::CurrentUser ? QStringLiteral("HKEY_CURRENT_USER")
                                         : QStringLiteral("HKEY_LOCAL_MACHINE");
}

// The machine's configuration folder: the first absolute folder of XDG_CONFIG_DIRS.
QString machineConfigFolder()
{
    const QStringList folders
        = qEnvironmentVariable("XDG_CONFIG_DIRS").split(u':', Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        if (QDir::isAbsolutePath(folder))
            return QDir::cleanPath(folder);
    }
    return QStringLiteral("/etc/xdg");
}

QString notRegularReason(const QFileInfo &info)
{
    return info.isDir() ? QStringLiteral("it is a folder")
                        : QStringLiteral("it is not a regular file");
}

TRegistry::TAccessCheck &accessCheck()
{
    static TRegistry::TAccessCheck check;
    return check;
}

// Why an existing file cannot be opened so; empty when it is missing or can be.
QString openingProblem(const QString &fileName, QIODevice::OpenMode mode)
{
    const QFileInfo info(fileName);
    if (!info.exists())
        return {};
    if (!info.isFile())
        return notRegularReason(info);
    if (const TRegistry::TAccessCheck &check = accessCheck()) {
        if (!check(fileName, mode))
            return QStringLiteral("Permission denied");
        return {};
    }
    QFile file(fileName);
    if (!file.open(mode))
        return file.errorString();
    return {};
}

bool folderWritable(const QString &folder)
{
    if (const TRegistry::TAccessCheck &check = accessCheck())
        return check(folder, QIODevice::WriteOnly);
    return QFileInfo(folder).isWritable();
}

// Why a settings file cannot be written; empty when it can. A save replaces the file by a new
// copy made beside it, so its folder must take new files (or be made, with its parents).
QString writeProblem(const QString &fileName)
{
    if (QString problem = openingProblem(fileName, QIODevice::ReadWrite); !problem.isEmpty())
        return problem;
    // The nearest part of the path that exists decides whether the folders can be made.
    QString folder = QFileInfo(fileName).absolutePath();
    while (!QFileInfo::exists(folder) && folder != QDir::rootPath())
        folder = QFileInfo(folder).absolutePath();
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("%1 is not a folder").arg(folder);
    if (!folderWritable(folder))
        return QStringLiteral("the folder %1 cannot be written").arg(folder);
    return {};
}

QString damagedReason(const QSettings &settings)
{
    return QStringLiteral("it is damaged (line %1)").arg(settings.value(kDamagedMarker).toString());
}

QString damagedMessage(const QString &fileName, const QSettings &settings)
{
    return QStringLiteral("The settings file %1 is damaged (line %2) and was not read")
        .arg(fileName, settings.value(kDamagedMarker).toString());
}

} // namespace

ERegistryException::ERegistryException(
    const QString &message, bool damagedFile, const TRegFileProblem &file)
    : std::runtime_error(message.toStdString())
    , m_message(message)
    , m_damagedFile(damagedFile)
    , m_file(file)
{
}

TRegistry::TRegistry(TRegRoot root)
    : m_root(root)
{
}

TRegistry::~TRegistry()
{
    try {
        CloseKey();
    } catch (const ERegistryException &e) {
        qWarning("%s", e.what());
    }
}

void TRegistry::setRootKey(TRegRoot root)
{
    CloseKey();
    m_root = root;
}

void TRegistry::setRootFolder(TRegRoot root, const QString &folder)
{
    if (folder.isEmpty())
        rootFolders().remove(int(root));
    else
        rootFolders().insert(int(root), folder);
}

QString TRegistry::rootFolder(TRegRoot root)
{
    const QString set = rootFolders().value(int(root));
    if (!set.isEmpty())
        return set;
    if (root == TRegRoot::CurrentUser)
        return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + QStringLiteral("/KestrovaII");
    return machineConfigFolder() + QStringLiteral("/KestrovaII");
}

QString TRegistry::rootFileName(TRegRoot root)
{
    return rootFolder(root) + u'/' + rootName(root) + QStringLiteral(".reg");
}

QString TRegistry::userLayerFileName()
{
    const QString layer = rootFolder(TRegRoot::CurrentUser) + u'/'
        + rootName(TRegRoot::LocalMachine) + QStringLiteral(".reg");
    const QString machine = rootFileName(TRegRoot::LocalMachine);
    if (QDir::cleanPath(QFileInfo(layer).absoluteFilePath())
        == QDir::cleanPath(QFileInfo(machine).absoluteFilePath()))
        return {};
    return layer;
}

QStringList TRegistry::rootFileNames(TRegRoot root)
{
    QStringList names;
    if (root == TRegRoot::LocalMachine) {
        if (const QString layer = userLayerFileName(); !layer.isEmpty())
            names << layer;
    }
    names << rootFileName(root);
    return names;
}

QString TRegistry::readProblem(const QString &fileName)
{
    if (QString problem = openingProblem(fileName, QIODevice::ReadOnly); !problem.isEmpty())
        return problem;
    if (!QFileInfo(fileName).isFile())
        return {};
    const QSettings settings(fileName, regFormat());
    return settings.contains(kDamagedMarker) ? damagedReason(settings) : QString();
}

void TRegistry::setAccessCheck(TAccessCheck check)
{
    accessCheck() = std::move(check);
}

bool TRegistry::OpenKey(const QString &key, bool canCreate)
{
    return openKey(key, canCreate, false);
}

bool TRegistry::OpenKeyReadOnly(const QString &key)
{
    return openKey(key, false, true);
}

bool TRegistry::openKey(const QString &key, bool canCreate, bool readOnly)
{
    CloseKey();
    m_problem = {};
    const QString group = keyToGroup(key);
    if (group.isEmpty())
        return false;

    // The user's layer (machine root only) comes first, then the root's own file. A file that
    // cannot be read (a folder in its way, no access): nothing to read, nothing to write.
    const QStringList names = rootFileNames(m_root);
    std::unique_ptr<QSettings> files[2];
    bool exists = false;
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (const QString reason = openingProblem(names[i], QIODevice::ReadOnly);
            !reason.isEmpty()) {
            m_problem = { names[i], reason };
            continue;
        }
        auto settings = std::make_unique<QSettings>(names[i], regFormat());
        if (settings->contains(kDamagedMarker)) {
            const TRegFileProblem damage { names[i], damagedReason(*settings) };
            // The machine's damaged file does not stand in the way of the user's own layer,
            // which then keeps the user's choices.
            if (names.size() == 2 && i == 1) {
                m_problem = damage;
                continue;
            }
            if (readOnly)
                throw ERegistryException(damagedMessage(names[i], *settings), true, damage);
            m_problem = { names[i], QStringLiteral("it is damaged and is left as it is") };
            return false;
        }
        settings->beginGroup(group);
        exists = exists || !settings->allKeys().isEmpty();
        files[i] = std::move(settings);
    }
    if (!exists && !canCreate) {
        m_problem = {};
        return false;
    }

    QSettings *target = nullptr;
    if (!readOnly) {
        // The root's own file when it can be written, else the user's layer.
        for (qsizetype i = names.size() - 1; i >= 0 && !target; --i) {
            if (!files[i])
                continue;
            if (const QString reason = writeProblem(names[i]); reason.isEmpty())
                target = files[i].get();
            else if (i == names.size() - 1)
                m_problem = { names[i], reason };
        }
        if (!target)
            return false;
        m_problem = {};
        if (!exists)
            target->setValue(kKeyMarker, true);
    }
    if (names.size() == 2) {
        m_layer = std::move(files[0]);
        m_settings = std::move(files[1]);
    } else {
        m_settings = std::move(files[0]);
    }
    m_target = target;
    m_layerChanged = false;
    m_path = group;
    return true;
}

bool TRegistry::KeyExists(const QString &key)
{
    const QString group = keyToGroup(key);
    if (group.isEmpty())
        return false;
    for (const QString &fileName : rootFileNames(m_root)) {
        if (!QFileInfo(fileName).isFile()
            || !openingProblem(fileName, QIODevice::ReadOnly).isEmpty())
            continue;
        QSettings settings(fileName, regFormat());
        settings.beginGroup(group);
        if (!settings.allKeys().isEmpty())
            return true;
    }
    return false;
}

void TRegistry::CloseKey()
{
    if (!hasCurrentKey())
        return;
    std::unique_ptr<QSettings> settings = std::move(m_settings);
    std::unique_ptr<QSettings> layer = std::move(m_layer);
    QSettings *target = std::exchange(m_target, nullptr);
    const bool layerChanged = std::exchange(m_layerChanged, false);
    m_path.clear();
    const auto flush = [](QSettings *written) {
        written->sync();
        if (written->status() == QSettings::NoError)
            return;
        const QString fileName = written->fileName();
        QString reason = writeProblem(fileName);
        if (reason.isEmpty())
            reason = QStringLiteral("writing it failed");
        throw ERegistryException(
            QStringLiteral("The settings could not be written to %1: %2").arg(fileName, reason),
            false, { fileName, reason });
    };
    if (target)
        flush(target);
    if (layerChanged && layer.get() != target)
        flush(layer.get());
}

QString TRegistry::settingsKey(const QString &name) const
{
    return name.isEmpty() ? kDefaultName : encodeName(name);
}

const QSettings *TRegistry::holder(const QString &key) const
{
    if (m_layer && m_layer->contains(key))
        return m_layer.get();
    if (m_settings && m_settings->contains(key))
        return m_settings.get();
    return nullptr;
}

QVariant TRegistry::valueOf(const QString &name) const
{
    const QString key = settingsKey(name);
    const QSettings *settings = holder(key);
    return settings ? settings->value(key) : QVariant();
}

bool TRegistry::ValueExists(const QString &name) const
{
    return holder(settingsKey(name)) != nullptr;
}

TRegDataType TRegistry::GetDataType(const QString &name) const
{
    if (!ValueExists(name))
        return TRegDataType::rdUnknown;
    const QVariant v = valueOf(name);
    if (v.typeId() == QMetaType::UInt)
        return TRegDataType::rdInteger;
    if (v.typeId() == QMetaType::QString)
        return TRegDataType::rdString;
    if (isRaw(v) && v.toByteArray().startsWith("hex(2):"))
        return TRegDataType::rdExpandString;
    return TRegDataType::rdBinary;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    for (const QSettings *settings : { m_layer.get(), m_settings.get() }) {
        if (!settings)
            continue;
        for (const QString &key : settings->childKeys()) {
            if (key == kKeyMarker)
                continue;
            const QString name = key == kDefaultName ? QString() : decodeName(key);
            if (!names.contains(name))
                names << name;
        }
    }
    return names;
}

void TRegistry::throwWrongType(const QString &name) const
{
    const QSettings *file = holder(settingsKey(name));
    if (!file)
        file = m_layer ? m_layer.get() : m_settings.get();
    if (!file)
        throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
    throw ERegistryException(QStringLiteral("Invalid data type for '%1' in [%2] of the settings "
                                            "file %3")
                                 .arg(name, groupToKey(m_path), file->fileName()),
        false, { file->fileName(), QString() });
}

int TRegistry::ReadInteger(const QString &name) const
{
    if (GetDataType(name) != TRegDataType::rdInteger)
        throwWrongType(name);
    return int(valueOf(name).toUInt());
}

QString TRegistry::ReadString(const QString &name) const
{
    switch (GetDataType(name)) {
    case TRegDataType::rdString:
        return valueOf(name).toString();
    case TRegDataType::rdExpandString: {
        // Read as stored, without expanding the variables in it.
        QByteArray bytes;
        parseHexList(QString::fromLatin1(valueOf(name).toByteArray().mid(7)), bytes);
        QString s = QString::fromUtf16(
            reinterpret_cast<const char16_t *>(bytes.constData()), bytes.size() / 2);
        const qsizetype zero = s.indexOf(QChar(0));
        return zero >= 0 ? s.left(zero) : s;
    }
    default:
        throwWrongType(name);
    }
}

bool TRegistry::ReadBool(const QString &name) const
{
    return ReadInteger(name) != 0;
}

void TRegistry::requireWritable(const QString &name) const
{
    if (!m_target || hasControlChars(name))
        throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
}

void TRegistry::writeValue(const QString &name, const QVariant &value)
{
    requireWritable(name);
    const QString key = settingsKey(name);
    m_target->setValue(key, value);
    unshadow(key);
}

void TRegistry::unshadow(const QString &key)
{
    // Written to the machine's file, a value must not stay hidden behind the user's layer.
    if (m_layer && m_target != m_layer.get() && m_layer->contains(key) && m_layer->isWritable()) {
        m_layer->remove(key);
        m_layerChanged = true;
    }
}

void TRegistry::WriteInteger(const QString &name, int value)
{
    writeValue(name, QVariant::fromValue<quint32>(quint32(value)));
}

void TRegistry::WriteString(const QString &name, const QString &value)
{
    writeValue(name, value);
}

void TRegistry::WriteBool(const QString &name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

bool TRegistry::DeleteValue(const QString &name)
{
    requireWritable(name);
    if (!ValueExists(name))
        return false;
    const QString key = settingsKey(name);
    m_target->remove(key);
    unshadow(key);
    return true;
}

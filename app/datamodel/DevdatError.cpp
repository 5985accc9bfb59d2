/*
 * Turns an error kind, with an optional number or text, into the exception's message, which each
 * constructor stores both as a QString and as UTF-8 bytes.
 */
#include "DevdatError.h"

namespace {

QString pattern(EDevdatError::Kind kind)
{
    switch (kind) {
    case EDevdatError::ReadError:
        return QStringLiteral("Stream read error");
    case EDevdatError::InvalidProperty:
        return QStringLiteral("Invalid property value");
    case EDevdatError::ListCapacity:
        return QStringLiteral("List capacity out of bounds (%1)");
    case EDevdatError::ListIndex:
        return QStringLiteral("List index out of bounds (%1)");
    case EDevdatError::Duplicates:
        return QStringLiteral("String list does not allow duplicates");
    case EDevdatError::WriteError:
        return QStringLiteral("Stream write error");
    case EDevdatError::CreateFile:
        return QStringLiteral("Cannot create file %1");
    case EDevdatError::OpenFile:
        return QStringLiteral("Cannot open file %1");
    case EDevdatError::WriteFile:
        return QStringLiteral("Cannot write file %1");
    case EDevdatError::NotAFloat:
        return QStringLiteral("'%1' is not a valid floating point value");
    }
    // Reached only by a value that matches no case; the message is then empty.
    return {};
}

} // namespace

// For kinds whose pattern has no %1; with another kind the marker would stay in the message.
EDevdatError::EDevdatError(Kind kind)
    : m_kind(kind)
    , m_message(pattern(kind))
{
    m_what = m_message.toUtf8();
}

// ListIndex with 7 gives "List index out of bounds (7)".
EDevdatError::EDevdatError(Kind kind, qint64 number)
    : m_kind(kind)
    , m_message(pattern(kind).arg(number))
{
    m_what = m_message.toUtf8();
}

// The text need not be a file name: NotAFloat puts the rejected input between its quotes.
EDevdatError::EDevdatError(Kind kind, const QString &fileName)
    : m_kind(kind)
    , m_message(pattern(kind).arg(fileName))
{
    m_what = m_message.toUtf8();
}

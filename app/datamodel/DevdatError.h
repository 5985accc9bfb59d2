// The one error type of the data model. Reading, writing and opening data files and the list
// operations report every failure through it; the windows show message() to the user.
#pragma once

#include <QString>

#include <exception>

class EDevdatError : public std::exception
{
public:
    enum Kind {
        ReadError, // "Stream read error": a read past the end of the data
        InvalidProperty, // "Invalid property value": a tag of the wrong kind
        ListCapacity, // "List capacity out of bounds (%d)"
        ListIndex, // "List index out of bounds (%d)"
        Duplicates, // "String list does not allow duplicates"
        WriteError, // "Stream write error"
        CreateFile, // "Cannot create file %s"
        OpenFile, // "Cannot open file %s"
        WriteFile, // "Cannot write file %s"
        NotAFloat, // "'%s' is not a valid floating point value"
    };

    explicit EDevdatError(Kind kind);
    EDevdatError(Kind kind, qint64 number);
    EDevdatError(Kind kind, const QString &fileName);

    Kind kind() const { return m_kind; }
    // The text the user sees, with its number or file name filled in.
    QString message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

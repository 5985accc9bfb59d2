// KestrovaII: the text a memo holds. All lines stand in one string with a '\n' between two
// lines, and a table says where each line starts: a text export of a million rows is then one
// string and one table, never a string per line, and a search runs over it in one pass.
#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

class TMemoText
{
public:
    TMemoText();

    // Takes a file's bytes: as UTF-8 when they are valid UTF-8 to their last byte (a byte-order
    // mark stays a character), else as Windows-1252, where every byte is a character. CR LF,
    // CR and LF each end a line; a break at the very end opens no further line. True when the
    // bytes were read as UTF-8.
    bool load(QByteArrayView bytes);
    // The text of these lines, their breaks read as load reads them.
    void setText(QStringView text);
    // The bytes of a file holding the lines, each followed by CR LF: in Windows-1252 unless
    // *utf8 is set or a character has no byte there, which sets *utf8.
    QByteArray encode(bool *utf8) const;

    // The whole text, lines separated by '\n'.
    QStringView text() const { return m_text; }
    qsizetype size() const { return m_text.size(); }
    bool isEmpty() const { return m_text.isEmpty(); }
    // Lines shown: at least one, an empty text is one empty line.
    qsizetype lineCount() const { return qsizetype(m_starts.size()); }
    qsizetype lineStart(qsizetype line) const { return m_starts[size_t(line)]; }
    // Where the line ends, before its '\n'.
    qsizetype lineEnd(qsizetype line) const;
    QStringView line(qsizetype line) const;
    // The line that holds a position (0 to size()).
    qsizetype lineOf(qsizetype position) const;
    // Characters of the longest line there has been since the text was set: enough width for
    // every line without measuring each.
    qsizetype longestLine() const { return m_longest; }

    // Replaces `removed` characters at `position` by `inserted`, whose line breaks are read as
    // load reads them. Returns the length the inserted text took.
    qsizetype replace(qsizetype position, qsizetype removed, QStringView inserted);

    // The first line from `from` on that holds `what` (exactly with matchCase, else with only
    // a..z folded to A..Z), or -1. An empty `what`, or one with a line break, is never found.
    qsizetype findLine(qsizetype from, QStringView what, bool matchCase) const;

private:
    // Turns every break of the text into one '\n', drops a final one and records where the
    // lines start.
    void split();

    QString m_text;
    std::vector<qsizetype> m_starts;
    qsizetype m_longest = 0;
};

// Fields that take only some characters, and number fields that take any digits and keep
// their value in range, whatever way the text comes in: typed, pasted, dropped or composed by
// an input method.
#pragma once

#include <QChar>
#include <QSpinBox>
#include <QString>
#include <QValidator>

#include <functional>
#include <utility>

class QLineEdit;

// The character a field takes for a typed one, or a null character when it refuses it.
using CharFilter = std::function<QChar(QChar)>;

// Filters what the user puts into a line edit, character by character, with the rules of its
// keyboard filter (none: every character but control characters); the characters already in
// the field stay as they are. A text the program sets is shown as it is, so a value read from
// the instrument goes back unchanged when the user leaves it alone.
//
// A padded field shows its value padded on the left with blanks. The blanks the text begins
// with take no room from what the user types, however much of the value was deleted or
// replaced: the field takes maxLength characters from the first one that is no blank on, or as
// many as the value the program last showed in it when that is longer. Blanks put in front of
// the value would be padding too, and are left out.
class TCharFilterValidator : public QValidator
{
public:
    TCharFilterValidator(QLineEdit *edit, CharFilter filter, int maxLength, bool padded = false);

    State validate(QString &input, int &pos) const override;

    // What the filter makes of text put into a field that has room for that many more
    // characters: the refused ones and control characters left out, at most room long.
    QString filtered(QStringView text, int room) const;

private:
    // Where the change being validated began: the selection, or the cursor, the field had
    // just before it, kept as the edit reports them.
    void keepSelection();
    // The selection, or the cursor as an empty one, that the edit shows now.
    std::pair<int, int> editSelection() const;
    // Keeps a validated change: its text, and its cursor as the start of the next change.
    void changed(const QString &text, int cursor) const;
    // The old text's part that the change kept in front of and behind what it put in, found
    // from the old selection and the new cursor; false when the change does not fit them.
    bool keptAroundCursor(const QString &input, int pos, qsizetype &head, qsizetype &tail) const;

    QLineEdit *m_edit;
    CharFilter m_filter;
    int m_maxLength;
    bool m_padded;
    // The field's text before the change being validated.
    mutable QString m_previous;
    mutable int m_selectionStart = 0;
    mutable int m_selectionEnd = 0;
    // A padded field: the length of the value the program showed, without its padding.
    mutable int m_shownLength = 0;
};

// Gives the edit the filter and its length limit; the limit counts what the filter lets in.
void setCharFilter(QLineEdit *edit, CharFilter filter, int maxLength);

// Makes the edit a padded field of that width: it takes width characters of the user's own,
// however it was cleared or pasted into.
void setPaddedField(QLineEdit *edit, int width);

// A spin edit that takes any number typed or pasted into it and, when the user leaves it (or
// the program calls interpretText() before reading the value), brings a number outside its
// range to the nearest limit; an empty field counts as the minimum. Only characters that
// cannot make a number are refused, so no keystroke turns the entry into another number.
class TSpinEdit : public QSpinBox
{
public:
    explicit TSpinEdit(QWidget *parent = nullptr);

    QValidator::State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
};

// A control that can hide keeps its place in the layout, so that nothing else on the page
// moves under the pointer when it goes or comes back.
void keepPlaceWhenHidden(QWidget *widget);

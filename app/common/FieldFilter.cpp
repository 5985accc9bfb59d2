#include "FieldFilter.h"

#include <QLineEdit>
#include <QSizePolicy>

#include <tuple>
#include <utility>

namespace {

qsizetype leadingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == u' ')
        ++n;
    return n;
}

// The old guess at a change that did not start at the old selection (an input method that
// replaces text before the cursor, say): the parts the two texts share at their beginning and
// at their end. The shared end stops at the cursor, which stands behind what was put in.
void sharedEnds(
    const QString &before, const QString &input, int pos, qsizetype &head, qsizetype &tail)
{
    const qsizetype shared = qMin(before.size(), input.size());
    head = 0;
    while (head < shared && before.at(head) == input.at(head))
        ++head;
    const qsizetype afterCursor = qBound(qsizetype(0), input.size() - pos, input.size());
    tail = 0;
    while (tail < shared - head && tail < afterCursor
        && before.at(before.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
}

} // namespace

TCharFilterValidator::TCharFilterValidator(
    QLineEdit *edit, CharFilter filter, int maxLength, bool padded)
    : QValidator(edit)
    , m_edit(edit)
    , m_filter(std::move(filter))
    , m_maxLength(maxLength)
    , m_padded(padded)
    , m_previous(edit->text())
{
    keepSelection();
    // The edit reports its new cursor and selection once a change is complete, after it has
    // been validated, so during a validation these hold the state the change began from.
    connect(edit, &QLineEdit::cursorPositionChanged, this, &TCharFilterValidator::keepSelection);
    connect(edit, &QLineEdit::selectionChanged, this, &TCharFilterValidator::keepSelection);
}

std::pair<int, int> TCharFilterValidator::editSelection() const
{
    if (m_edit->hasSelectedText())
        return { m_edit->selectionStart(), m_edit->selectionEnd() };
    return { m_edit->cursorPosition(), m_edit->cursorPosition() };
}

void TCharFilterValidator::keepSelection()
{
    // An input method's text moves the cursor before the change is validated: a text not yet
    // validated is a change under way, and its start is already kept.
    if (m_edit->text() != m_previous)
        return;
    std::tie(m_selectionStart, m_selectionEnd) = editSelection();
}

bool TCharFilterValidator::keptAroundCursor(
    const QString &input, int pos, qsizetype &head, qsizetype &tail) const
{
    // Typed, pasted, dropped or composed, the new text replaces the old selection (or goes in
    // at the old cursor) and ends at the new cursor; a deletion puts in nothing.
    const QString &before = m_previous;
    if (pos < 0 || pos > input.size())
        return false;
    head = qMin(qsizetype(m_selectionStart), qsizetype(pos));
    tail = input.size() - pos;
    if (head < 0 || before.size() - tail < qMax(head, qsizetype(m_selectionEnd)))
        return false;
    return QStringView(before).left(head) == QStringView(input).left(head)
        && QStringView(before).right(tail) == QStringView(input).right(tail);
}

QString TCharFilterValidator::filtered(QStringView text, int room) const
{
    QString out;
    for (const QChar c : text) {
        if (out.size() >= room)
            break;
        // Control characters are editing keys when typed, never text: a pasted line break or
        // tab goes too.
        if (c.unicode() < 32 || c.unicode() == 127)
            continue;
        const QChar taken = m_filter ? m_filter(c) : c;
        if (!taken.isNull() && taken.unicode() >= 32)
            out += taken;
    }
    return out;
}

QValidator::State TCharFilterValidator::validate(QString &input, int &pos) const
{
    // The edit also asks about the text as it stands (whether it is acceptable): nothing was
    // put in, and the selection the next change starts from stays.
    if (input == m_previous && pos == m_edit->cursorPosition()
        && editSelection() == std::pair(m_selectionStart, m_selectionEnd))
        return Acceptable;
    // Every change the user makes is an edit command of the line edit and marks it modified;
    // a text the program sets arrives unmodified and stays as it is.
    if (!m_edit->isModified()) {
        if (m_padded)
            m_shownLength = int(input.size() - leadingBlanks(input));
        changed(input, pos);
        return Acceptable;
    }
    // What the change put in lies between the parts of the old text that it kept.
    qsizetype head = 0;
    qsizetype tail = 0;
    if (!keptAroundCursor(input, pos, head, tail))
        sharedEnds(m_previous, input, pos, head, tail);
    const qsizetype insertedLength = input.size() - head - tail;
    const QStringView inserted = QStringView(input).mid(head, insertedLength);
    QString taken;
    if (m_padded) {
        // Only what stands from the first character that is no blank on counts. Behind the
        // padding alone, what comes in starts the value: its own leading blanks go.
        const QStringView kept = QStringView(input).left(head);
        const qsizetype padding = leadingBlanks(kept);
        taken = filtered(inserted, int(insertedLength));
        if (padding == kept.size())
            taken.remove(0, leadingBlanks(taken));
        const qsizetype counted = head - padding + tail;
        taken.truncate(qMax(qsizetype(0), qMax(m_maxLength, m_shownLength) - counted));
    } else {
        taken = filtered(inserted, qMax(0, m_maxLength - int(head + tail)));
    }
    if (taken != inserted) {
        const qsizetype offset = pos - head;
        if (offset > 0) {
            pos = int(head
                + (offset >= insertedLength ? taken.size() + offset - insertedLength
                                            : qMin(offset, taken.size())));
        }
        input = input.left(head) + taken + input.right(tail);
    }
    changed(input, pos);
    return Acceptable;
}

void TCharFilterValidator::changed(const QString &text, int cursor) const
{
    m_previous = text;
    // After a change the field has no selection and the cursor stands where the change ends;
    // the edit does not report that again when an input method moved the cursor before.
    m_selectionStart = m_selectionEnd = cursor;
}

void setCharFilter(QLineEdit *edit, CharFilter filter, int maxLength)
{
    // The validator counts the length: the edit's own limit would cut a paste before the
    // filter has taken out what it refuses.
    edit->setMaxLength(32767);
    edit->setValidator(new TCharFilterValidator(edit, std::move(filter), maxLength));
}

void setPaddedField(QLineEdit *edit, int width)
{
    edit->setMaxLength(32767);
    edit->setValidator(new TCharFilterValidator(edit, {}, width, true));
}

TSpinEdit::TSpinEdit(QWidget *parent)
    : QSpinBox(parent)
{
}

QValidator::State TSpinEdit::validate(QString &input, int &) const
{
    const QString text = input.trimmed();
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == u'-' || text.at(i) == u'+'))
        ++i;
    if (i == text.size())
        return QValidator::Intermediate;
    // Nine digits always fit the value; more are no number a spin edit holds.
    if (text.size() - i > 9)
        return QValidator::Invalid;
    for (qsizetype k = i; k < text.size(); ++k) {
        if (text.at(k) < u'0' || text.at(k) > u'9')
            return QValidator::Invalid;
    }
    const int value = text.toInt();
    return value >= minimum() && value <= maximum() ? QValidator::Acceptable
                                                    : QValidator::Intermediate;
}

void TSpinEdit::fixup(QString &input) const
{
    bool ok = false;
    const int value = input.trimmed().toInt(&ok);
    input = textFromValue(ok ? qBound(minimum(), value, maximum()) : minimum());
}

void keepPlaceWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

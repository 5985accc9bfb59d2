#include "FieldFilter.h"

#include <QLineEdit>
#include <QSizePolicy>

namespace {

qsizetype leadingBlanks(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && text.at(n) == u' ')
        ++n;
    return n;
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
    // Every change the user makes is an edit command of the line edit and marks it modified;
    // a text the program sets arrives unmodified and stays as it is.
    if (!m_edit->isModified()) {
        m_previous = input;
        if (m_padded)
            m_shownLength = int(input.size() - leadingBlanks(input));
        return Acceptable;
    }
    // What the change put in lies between the parts the text shares with the text before.
    // It ends at the cursor: a paste over a selection that ends as the selection did (".5"
    // over "16.5") must not keep its own end as the old text's, or a paste cut to the width
    // would lose its middle and become another number.
    const QString &before = m_previous;
    const qsizetype shared = qMin(before.size(), input.size());
    qsizetype head = 0;
    while (head < shared && before.at(head) == input.at(head))
        ++head;
    const qsizetype afterCursor = qBound(qsizetype(0), input.size() - pos, input.size());
    qsizetype tail = 0;
    while (tail < shared - head && tail < afterCursor
        && before.at(before.size() - 1 - tail) == input.at(input.size() - 1 - tail))
        ++tail;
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
    m_previous = input;
    return Acceptable;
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

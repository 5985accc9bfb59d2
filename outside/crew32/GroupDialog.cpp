/*
 * Edits a working copy of the groups, with names in a list on the left and the members of the
 * current group as text on the right. The list row is also the index into m_groups, so both must
 * change together. m_shown remembers whose members the editor holds; changing the row first stores
 * that text and then loads the next group. Nothing reaches the file until accept has checked and
 * written the whole list, so Cancel drops every edit.
 */
#include "GroupDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace crew32 {

GroupDialog::GroupDialog(const QString &path, const QList<UserGroup> &groups, QWidget *parent)
    : QDialog(parent)
    , m_path(path)
    , m_groups(groups)
{
    setWindowTitle(QStringLiteral("User Groups"));
    setObjectName(QStringLiteral("Crew32GroupDialog"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("GroupList"));
    for (const UserGroup &group : m_groups) {
        auto *item = new QListWidgetItem(group.name, m_list);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
    }
    m_members = new QPlainTextEdit(this);
    m_members->setObjectName(QStringLiteral("Members"));
    m_members->setEnabled(false);

    auto *add = new QPushButton(QStringLiteral("&New group"), this);
    add->setObjectName(QStringLiteral("NewButton"));
    auto *remove = new QPushButton(QStringLiteral("&Delete group"), this);
    remove->setObjectName(QStringLiteral("DeleteButton"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

    auto *left = new QVBoxLayout;
    left->addWidget(new QLabel(QStringLiteral("&Groups:"), this));
    left->addWidget(m_list);
    left->addWidget(add);
    left->addWidget(remove);
    auto *right = new QVBoxLayout;
    auto *membersLabel = new QLabel(QStringLiteral("&Users of the group, one a line:"), this);
    membersLabel->setBuddy(m_members);
    right->addWidget(membersLabel);
    right->addWidget(m_members);
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addLayout(right, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QDir::toNativeSeparators(m_path), this));
    layout->addLayout(columns);
    layout->addWidget(buttons);

    // The signals are connected after the list is filled, so setting item flags above does not run
    // the rename handler. The first row is selected only after this, because its signal is what
    // loads the editor.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { showGroup(row); });
    connect(m_list, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_groups.size())
            m_groups[row].name = item->text().trimmed();
    });
    connect(add, &QPushButton::clicked, this, [this] { addGroup(); });
    connect(remove, &QPushButton::clicked, this, [this] { deleteGroup(); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    if (!m_groups.isEmpty())
        m_list->setCurrentRow(0);
    resize(460, 320);
}

// Moves the editor text into the group at m_shown, trimming lines and dropping blank ones. With
// m_shown at -1, as at the start, it does nothing.
void GroupDialog::keepMembers()
{
    if (m_shown < 0 || m_shown >= m_groups.size())
        return;
    QStringList members;
    for (const QString &line : m_members->toPlainText().split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            members.append(line.trimmed());
    }
    m_groups[m_shown].members = members;
}

void GroupDialog::showGroup(int row)
{
    // Must run before m_shown changes, or the old group's text would be stored in the new one.
    keepMembers();
    m_shown = row;
    const bool valid = row >= 0 && row < m_groups.size();
    m_members->setEnabled(valid);
    m_members->setPlainText(valid ? m_groups[row].members.join(QLatin1Char('\n')) : QString());
}

void GroupDialog::addGroup()
{
    keepMembers();
    // The group is appended before its list item, so the row is already valid when selecting the
    // item calls showGroup. With two groups present the new one is named "GROUP 3".
    m_groups.append(UserGroup { QStringLiteral("GROUP %1").arg(m_groups.size() + 1), {} });
    auto *item = new QListWidgetItem(m_groups.last().name, m_list);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    m_list->setCurrentItem(item);
    m_list->editItem(item);
}

void GroupDialog::deleteGroup()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_groups.size())
        return;
    m_shown = -1; // the shown members belong to the group that goes
    m_groups.removeAt(row);
    delete m_list->takeItem(row);
    // Taking the item out may already have signalled a row counted before the removal, so the
    // editor is loaded again for the row that is current now. An empty list gives -1, which clears
    // and disables it.
    showGroup(m_list->currentRow());
}

// Refuses texts that would read back differently: a group "A=B" with user "C" would return as
// group "A" with user "B=C". Users may contain "=", since only the first one splits a line.
QString GroupDialog::problem() const
{
    for (const UserGroup &group : m_groups) {
        if (group.name.isEmpty())
            return QStringLiteral("Every group needs a name.");
        if (group.name.contains(QLatin1Char('=')) || group.name.contains(QLatin1Char(',')))
            return QStringLiteral("The group name \"%1\" may not contain \"=\" or \",\".")
                .arg(group.name);
        for (const QString &member : group.members) {
            if (member.contains(QLatin1Char(',')))
                return QStringLiteral("The user name \"%1\" may not contain \",\".").arg(member);
        }
    }
    return {};
}

void GroupDialog::accept()
{
    // Edits to the group on show exist only in the editor until this call. Both failures below
    // return with the dialog still open and the edits kept.
    keepMembers();
    if (const QString text = problem(); !text.isEmpty()) {
        QMessageBox::warning(this, windowTitle(), text);
        return;
    }
    if (!writeGroupFile(m_path, m_groups)) {
        QMessageBox::warning(this, windowTitle(),
            QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(m_path)));
        return;
    }
    QDialog::accept();
}

} // namespace crew32

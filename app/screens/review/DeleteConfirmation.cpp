/*
 * Asks for a final yes before a deletion and reports it through confirmed(). A click on the delete
 * button and an accepted Return both end in confirm(), which refuses while the button is disabled.
 * setNumbers writes the texts and decides whether it is enabled. showEvent closes the gate
 * m_return, and the key handlers feed it presses and releases, so Return has to pass through them
 * and not through QDialog's own handling.
 */
#include "screens/review/DeleteConfirmation.h"

#include "screens/common/Style.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

DeleteConfirmation::DeleteConfirmation(QWidget* parent)
    : QDialog(parent)
{
    setWindowModality(Qt::WindowModal);
    // Keeps the window modality chosen above, so the dialog blocks its parent window and not the
    // whole application.
    setModal(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(10);
    // The title also stands in the dialog itself: a window manager may show no title bar.
    m_title = new QLabel(this);
    m_title->setFont(Style::headline());
    m_title->setStyleSheet(Style::colorRule(Style::primary()));
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_message = new QLabel(this);
    m_message->setFont(Style::body());
    m_message->setStyleSheet(Style::colorRule(Style::primary()));
    m_message->setWordWrap(true);
    m_message->setMinimumWidth(380);
    column->addWidget(m_message);
    column->addSpacing(6);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_delete = new QPushButton(this);
    // Only Return and Escape act: no button takes focus, so Space or a focused Cancel cannot
    // change what Return does.
    for (QPushButton* button : {m_cancel, m_delete}) {
        button->setFocusPolicy(Qt::NoFocus);
        // Buttons in a QDialog are auto-default unless told otherwise, and could then take over
        // the default role from the delete button.
        button->setAutoDefault(false);
    }
    m_delete->setDefault(true);
    Style::makeDestructive(*m_delete);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_delete, &QPushButton::clicked, this, &DeleteConfirmation::confirm);
    // Starts in the counting state: ellipses for the numbers and the delete button disabled.
    setNumbers(std::nullopt);
}

// May be called repeatedly, also with none to go back to counting. Title, window title, message
// and button change together, so they cannot show different counts.
void DeleteConfirmation::setNumbers(const std::optional<Numbers>& numbers)
{
    const QString files = numbers ? QString::number(numbers->files) : QStringLiteral("…");
    const QString rejects = numbers ? QString::number(numbers->rejects) : QStringLiteral("…");
    const QString size = numbers ? numbers->size : QStringLiteral("…");
    m_title->setText(tr("Permanently delete %1 files from the card?").arg(files));
    setWindowTitle(m_title->text());
    // Both values go into one arg call, so a percent sign in the size text is not taken for a
    // place marker.
    m_message->setText(
        tr("%1 rejected items (%2). SD cards have no trash — this cannot be undone.").arg(rejects, size));
    m_delete->setText(tr("Delete %1 files").arg(files));
    m_delete->setEnabled(numbers.has_value());
}

QString DeleteConfirmation::title() const { return m_title->text(); }
QString DeleteConfirmation::message() const { return m_message->text(); }

void DeleteConfirmation::confirm()
{
    // Return calls this directly and not through the button, so the disabled state has to be
    // checked here.
    if (!m_delete->isEnabled())
        return;
    // Closes before the signal, so a slot connected directly to confirmed() finds the dialog
    // already hidden.
    accept();
    emit confirmed();
}

void DeleteConfirmation::showEvent(QShowEvent* event)
{
    // Whatever Return did before, this opening waits for it to go up.
    m_return.close();
    QDialog::showEvent(event);
}

void DeleteConfirmation::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        // A press the gate turns down is still used up here; passed on to QDialog, it would click
        // the default button and get round the gate.
        if (m_return.pressed(ReleaseGate::timeOf(*event), event->isAutoRepeat()))
            confirm();
        return;
    case Qt::Key_Escape:
        event->accept();
        // Escape needs no gate, as a held key can only cancel.
        reject();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void DeleteConfirmation::keyReleaseEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        // The gate learns of Return going up only from here. The repeat flag goes along because
        // some platforms send release events while a key is held, and those do not mean it was let
        // go.
        m_return.released(ReleaseGate::timeOf(*event), event->isAutoRepeat());
        return;
    }
    QDialog::keyReleaseEvent(event);
}

#pragma once

#include "state/ReleaseGate.h"

#include <QDialog>

class QLabel;
class QPushButton;

// The question before files leave the card for good, with the exact numbers at stake. "Delete N
// files" is the red default button (Return), Cancel is Escape. Return confirms only when this
// dialog has itself seen Return go up since it opened: a Return held down from before, whatever its
// repeats look like, never confirms. The delete button stays disabled until the numbers have been
// counted.
class DeleteConfirmation : public QDialog {
    Q_OBJECT

public:
    explicit DeleteConfirmation(QWidget* parent = nullptr);

    // The numbers to show: files in the kill list, rejected items and the size text; none while
    // they are being counted (the delete button is disabled then).
    struct Numbers {
        qint64 files = 0;
        qint64 rejects = 0;
        QString size;
    };
    void setNumbers(const std::optional<Numbers>& numbers);

    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString title() const;
    QString message() const;

signals:
    // The user confirmed; the dialog has closed.
    void confirmed();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void confirm();

    QLabel* m_title;
    QLabel* m_message;
    QPushButton* m_cancel;
    QPushButton* m_delete;
    ReleaseGate m_return;
};

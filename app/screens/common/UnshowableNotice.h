#pragma once

#include <QLabel>

class MediaItem;

// The line that takes a shot's place when nothing of it can be shown: its file name and why it
// gave no picture. The reason is read from the file off the interface thread (the codec reads it
// again); one that arrives after the notice was withdrawn or given another shot is dropped.
class UnshowableNotice : public QLabel {
    Q_OBJECT

public:
    explicit UnshowableNotice(QWidget* parent = nullptr);

    // Starts finding out why the item cannot be shown; the text is set, and explained() emitted,
    // when the reason has been read.
    void explain(const MediaItem& item);
    // Clears the text and drops a reason still being read.
    void withdraw();

signals:
    void explained();

private:
    // Bumped by every explain() and withdraw(); a reason read for another number is late.
    quint64 m_request = 0;
};

#pragma once

#include <QLabel>

// A one-line label that shortens its text to fit its width, in the middle by default
// ("holiday…final.mov"); the full text stays available as `fullText`, in the tooltip and as the
// accessible name. Main thread.
class ElidedLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    QString fullText() const { return m_full; }
    // Where the text is cut (Qt::ElideMiddle unless set).
    void setElideMode(Qt::TextElideMode mode);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_full;
    Qt::TextElideMode m_mode = Qt::ElideMiddle;
};

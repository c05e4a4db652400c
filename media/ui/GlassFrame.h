#pragma once

#include <QFrame>

// A frame drawn as the shared glass panel (`homeGlass`) of the given corner radius.
class GlassFrame : public QFrame {
    Q_OBJECT

public:
    explicit GlassFrame(qreal radius, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal m_radius;
};

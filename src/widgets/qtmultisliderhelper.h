#pragma once

#include <QAbstractSlider>

// One thumb of QtMultiSlider: an invisible slider that holds the thumb's value,
// range and pressed state and covers the thumb's area.
class QtMultiSliderHelper : public QAbstractSlider
{
    Q_OBJECT

public:
    explicit QtMultiSliderHelper(QWidget *parent = nullptr);
    ~QtMultiSliderHelper() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

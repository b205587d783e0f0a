#pragma once

#include <QDialog>
#include <QRect>

class Ui_Dialog;
class QKeyEvent;
class QMouseEvent;

// The program's own frameless message box: a status message, a question with two
// answer buttons, a progress box, or a mix of these, on one form that grows
// downwards with its texts (up to the screen's height; the message scrolls beyond).
// It is dragged by its title strip (the top 26 pixel rows) and ignores Esc.
class Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog(QWidget *parent = nullptr);
    ~Dialog() override;

    void setTitleText(const QString &text);
    void setAcceptText(const QString &text);
    void setRejectText(const QString &text);
    void setAcceptVisible(bool visible);
    void setRejectVisible(bool visible);
    void setCancelVisible(bool visible);
    // Text the program writes itself; rich text is recognised.
    void setContentText(const QString &text);
    // Text from outside (file names, header fields): shown as it is, never as markup.
    void setContentPlainText(const QString &text);
    void setQuestionText(const QString &text);
    void setContentLinksEnabled(bool enabled);
    void setProgressBarVisible(bool visible);
    void setProgressText(bool visible, const QString &text);
    void setProgressValue(int value);
    int progressValue() const;
    QString contentText() const;
    QString questionText() const;
    void scaleFonts(double factor);

signals:
    void canceled();

public slots:
    void on_buttonReject_clicked();
    void on_cancel_clicked();
    void on_buttonAccept_clicked();
    void resetDialog();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Runs at the end of the close button's handling, after the reset steps.
    virtual void cancelHandled() {}

    Ui_Dialog *ui;

private:
    void placeButtons();
    void fitToContent();
    void showContent(const QString &text, Qt::TextFormat format);

    QPoint _pressPosition;
    QRect _contentRect;
    QRect _questionRect;
    QRect _acceptRect;
    QRect _rejectRect;
    QRect _singleButtonRect;
    QRect _progressRect;
    QSize _formSize;
};

#pragma once

#include <QDialog>

class Ui_InputDialogWithText;

// Frameless dialog that asks whether the user wants to add session notes and
// collects them. Question mode: "Yes" takes the editor's text, "No" none. Edit
// mode: a single "Ok", enabled only while the editor holds text, and the window
// does not close before it. Every answer ends with completed(); then text().
class InputDialogWithText : public QDialog
{
    Q_OBJECT

public:
    explicit InputDialogWithText(QWidget *parent = nullptr);
    ~InputDialogWithText() override;

    QString text() const;
    void setEditMode(bool edit);
    void setLabelText(const QString &text);
    QString labelText() const;
    void setTitleText(const QString &text);
    void scaleLabelFont(double factor);

signals:
    void completed();

public slots:
    void Show(bool showDialog);

private slots:
    void on_textEdit_textChanged();
    void on_noButton_clicked();
    void on_cancelButton_clicked();
    void on_yesButton_clicked();
    void on_okButton_clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    Ui_InputDialogWithText *ui;
    QPoint _pressPosition;
    QString _enteredText;
    bool _editMode = false;
    bool _mayClose = true;
    // True while an answer is being given (from completed() until the dialog
    // has hidden): a close meanwhile only hides, it answers nothing.
    bool _answering = false;

    void finish(const QString &text, bool accepted);
};

#pragma once

#include <QDialog>

class Ui_InputDialog;

// Frameless modal prompt with an optional one-line field (at most 25
// characters) and Yes/No buttons. Accepting hands the field's text over
// through textEdited() before the dialog hides; declining emits nothing.
class InputDialog : public QDialog
{
    Q_OBJECT

public:
    explicit InputDialog(QWidget *parent = nullptr);
    ~InputDialog() override;

    void setLabelText(const QString &text);
    void setLineEditVisible(bool visible);
    void setText(const QString &text);
    QString text() const;

signals:
    void textEdited(QString text);

public slots:
    void done(int result) override;

private:
    Ui_InputDialog *ui;
};
